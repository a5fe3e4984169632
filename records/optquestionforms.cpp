// Conversions between the stored forms of the question options, and the XML
// forms of the current form and of versions 3 and 2.
#include <algorithm>
#include <type_traits>

#include "optquestion.h"

namespace {

// Which fields and own converters a form has.
#define QX_HAS_MEMBER_(M)                                                \
    template <class R, class = void>                                     \
    struct Has##M : std::false_type {};                                  \
    template <class R>                                                   \
    struct Has##M<R, std::void_t<decltype(&R::M)>> : std::true_type {};

QX_HAS_MEMBER_(Type)
QX_HAS_MEMBER_(MaxChanges)
QX_HAS_MEMBER_(ResponseType)
QX_HAS_MEMBER_(AllowedResponses)
QX_HAS_MEMBER_(Label)
QX_HAS_MEMBER_(Comment)
QX_HAS_MEMBER_(DefaultTolerance)
QX_HAS_MEMBER_(IncludeIRHisto)
QX_HAS_MEMBER_(UseConfidence)
QX_HAS_MEMBER_(CsvLayout)
QX_HAS_MEMBER_(QuestionTypeFromKey)

#define QX_COPY_IF_BOTH_(F) \
    if constexpr (Has##F<From>::value && Has##F<To>::value) to.F = from.F;

// Every conversion between neighbouring forms copies the stored fields that
// both forms have; the rest keep the target's values. NumChoices and
// DefaultTolerance are not among them.
template <class From, class To>
void CopySharedFields(const From& from, To& to) {
    QX_COPY_IF_BOTH_(Type)
    QX_COPY_IF_BOTH_(MaxChanges)
    QX_COPY_IF_BOTH_(ResponseType)
    QX_COPY_IF_BOTH_(AllowedResponses)
    QX_COPY_IF_BOTH_(Label)
    QX_COPY_IF_BOTH_(Comment)
    QX_COPY_IF_BOTH_(IncludeIRHisto)
    QX_COPY_IF_BOTH_(UseConfidence)
    QX_COPY_IF_BOTH_(CsvLayout)
}

// Version 0 keeps no responses, only their number; at most five letters.
constexpr int32_t kMaxVersion0Letters = 5;

}  // namespace

void Upgrade(const _OptQuestionV0& from, _OptQuestionV1& to) {
    CopySharedFields(from, to);
    to.Type = QT_MULTIPLE_CHOICE;
    to.AllowedResponses.clear();
    int32_t letters = std::min(from.NumChoices, kMaxVersion0Letters);
    for (int32_t i = 0; i < letters; ++i) {
        char letter = static_cast<char>('A' + i);
        to.AllowedResponses.insert(_AllowedResponse(letter, letter, i));
    }
}

void Upgrade(const _OptQuestionV1& from, _OptQuestionV2& to) { CopySharedFields(from, to); }

void Upgrade(const _OptQuestionV2& from, _OptQuestionV3& to) {
    CopySharedFields(from, to);
    to.UseConfidence = false;
}

void Upgrade(const _OptQuestionV3& from, _OptQuestion& to) {
    CopySharedFields(from, to);
    to.DefaultTolerance = 0.02;
    to.NumChoices = 5;
}

void Downgrade(const _OptQuestion& from, _OptQuestionV3& to) { CopySharedFields(from, to); }
void Downgrade(const _OptQuestionV3& from, _OptQuestionV2& to) { CopySharedFields(from, to); }
void Downgrade(const _OptQuestionV2& from, _OptQuestionV1& to) { CopySharedFields(from, to); }
void Downgrade(const _OptQuestionV1& from, _OptQuestionV0& to) { CopySharedFields(from, to); }

// --- XML forms ---------------------------------------------------------------------

namespace {

// The key texts of Type: the form's own when it has them, else the current.
template <class R>
int32_t TypeFromKey(const std::string& key) {
    if constexpr (HasQuestionTypeFromKey<R>::value)
        return R::QuestionTypeFromKey(key);
    else
        return QuestionTypeFromKey(key);
}
template <class R>
std::string TypeToKey(int32_t value) {
    if constexpr (HasQuestionTypeFromKey<R>::value)
        return R::QuestionTypeToKey(value);
    else
        return QuestionTypeToKey(value);
}

// The element "OptQuestion" with the children the form has, in this order.
template <class R>
xml::RecordForm<R> MakeOptionsForm() {
    xml::RecordForm<R> form("OptQuestion");
    form.OwnTag([](XmlInputStream&, R& r, const XmlAttributeSet& attributes) {
        r.ReadAttributes(attributes);
        return true;
    });
    form.KeyField("Type", &R::Type, &TypeFromKey<R>, &TypeToKey<R>);
    // Only 1 to 9 and 9999 are taken; any other number, or none, keeps the value.
    form.Child(
        "MaxChanges",
        [](XmlInputStream& in, R& r, const XmlAttributeSet&) {
            int value = r.MaxChanges;
            XmlReadValue(in, value);
            XmlSkipEndTag(in);
            r.SetMaxChangesChecked(value);
        },
        [](XmlOutputStream& out, const R& r) { xml::WriteElement(out, "MaxChanges", r.MaxChanges); });
    if constexpr (HasResponseType<R>::value)
        form.KeyField("ResponseType", &R::ResponseType, &ResponseTypeFromKey, &ResponseTypeToKey);
    // One working record reads every element, so an element without a
    // LongName takes the one before it; a repeated Order keeps the first.
    form.Child(
        "AllowedResponses",
        [](XmlInputStream& in, R& r, const XmlAttributeSet&) {
            r.AllowedResponses.clear();
            _AllowedResponse working;
            xml::ReadEachChild(in, "AllowedResponse", [&](XmlInputStream& s) {
                ReadXml(s, working);
                r.AllowedResponses.insert(working);
            });
        },
        [](XmlOutputStream& out, const R& r) {
            XmlOpenElement(out, "AllowedResponses");
            for (const _AllowedResponse& a : r.AllowedResponses) WriteXml(out, a);
            XmlCloseElement(out);
        });
    form.Field("Label", &R::Label).Field("Comment", &R::Comment);
    if constexpr (HasDefaultTolerance<R>::value) form.Field("DefaultTolerance", &R::DefaultTolerance);
    form.Field("IncludeIRHisto", &R::IncludeIRHisto);
    if constexpr (HasUseConfidence<R>::value) form.Field("UseConfidence", &R::UseConfidence);
    return form;
}

template <class R>
const xml::RecordForm<R>& OptionsForm() {
    static const xml::RecordForm<R> form = MakeOptionsForm<R>();
    return form;
}

}  // namespace

#define QX_OPTIONS_XML_(R)                                                  \
    XmlOutputStream& WriteXml(XmlOutputStream& out, const R& options) {     \
        return OptionsForm<R>().Write(out, options);                        \
    }                                                                       \
    XmlInputStream& ReadXml(XmlInputStream& in, R& options) {               \
        return OptionsForm<R>().Read(in, options);                          \
    }

QX_OPTIONS_XML_(_OptQuestion)
QX_OPTIONS_XML_(_OptQuestionV3)
QX_OPTIONS_XML_(_OptQuestionV2)
