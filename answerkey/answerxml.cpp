// XML forms of the answer key, forms 4 to 8: one "Answer" element holding the
// options part, the histogram part and one child per field in stored order.
// All five come from one builder over each form's field list; forms 7 and 8
// carry their number in "__XML_FORMAT_VERSION__" and hand older documents
// down the chain of older readers.
#include <type_traits>

#include "answer.h"
#include "xmlvalue.h"

namespace {

const char kVersionAttribute[] = "__XML_FORMAT_VERSION__";

// At the "Answer" start tag of a form that carries its version: a newer
// document is left unread (the key unchanged, the stream not failed); the
// own version goes on with the children; an absent or older version goes to
// the older form's reader, whose result is converted and replaces the key.
template <class F>
bool ReadVersionedTag(XmlInputStream& in, F& key, const XmlAttributeSet& attributes) {
    unsigned int version = 0;
    const bool present = XmlGetUnsignedAttribute(attributes, kVersionAttribute, version);
    if (present && version > F::kBinaryVersion) return false;
    if (present && version == F::kBinaryVersion) return true;
    XmlPutBackStartTag(in, XmlWiden("Answer"), attributes);
    typename F::OlderForm older;
    ReadXml(in, older);
    F fresh;
    Upgrade(older, fresh);
    key = fresh;
    return false;  // the older reader has read the end tag
}

// A base part as a child element, read and written by the part's own form.
template <class F, class Part>
void AddPart(xml::RecordForm<F>& form, const char* name) {
    form.Child(
        name,
        [](XmlInputStream& in, F& key, const XmlAttributeSet& attributes) {
            Part& part = key;
            part.Part::ReadAttributes(attributes);
            ReadXml(in, part);
        },
        [](XmlOutputStream& out, const F& key) { WriteXml(out, static_cast<const Part&>(key)); });
}

template <class F>
xml::RecordForm<F> BuildForm() {
    xml::RecordForm<F> form("Answer");
    if constexpr (F::kBinaryVersion >= 7) {
        form.OwnTag(&ReadVersionedTag<F>, [](XmlAttributeSet& attributes, const F&) {
            XmlAddAttribute(attributes, "", kVersionAttribute, int{F::kBinaryVersion});
        });
    }
    AddPart<F, _OptQuestion>(form, "OptQuestion");
    AddPart<F, _Histogram>(form, "Histogram");
    F::EachField([&form](const char* name, auto member, auto element) {
        using T = std::decay_t<decltype(std::declval<F&>().*member)>;
        if constexpr (std::is_same_v<decltype(element), ak::Style>) {
            form.KeyField(name, member, &F::OutputStyleFromKey, &F::OutputStyleToKey);
        } else if constexpr (std::is_same_v<T, ak::GainMap>) {
            // A level outside the four (which the binary form and the
            // setters can hold) has no key text and is not written.
            form.Map(name, member, &ConfidenceFromKey, &ConfidenceToKey,
                     [](int32_t level) { return ConfidenceIndex(level) >= 0; });
        } else if constexpr (bin::IsMap<T>::value) {
            form.Map(name, member);
        } else if constexpr (std::is_same_v<T, ak::Bytes>) {
            // The bytes travel as a stream attachment named in the element.
            form.Child(
                name,
                [member](XmlInputStream& in, F& key, const XmlAttributeSet&) {
                    XmlReadAttachment(in, XmlAttachmentRef(key.*member));
                    XmlSkipEndTag(in);
                },
                [member, name](XmlOutputStream& out, const F& key) {
                    XmlOpenElement(out, name);
                    XmlWriteAttachment(out, key.*member, "jpg");
                    XmlCloseElement(out);
                });
        } else {
            form.Field(name, member);
        }
    });
    return form;
}

template <class F>
const xml::RecordForm<F>& Form() {
    static const xml::RecordForm<F> form = BuildForm<F>();
    return form;
}

}  // namespace

#define QX_ANSWER_XML_(CLASS)                                                                     \
    XmlOutputStream& WriteXml(XmlOutputStream& out, const CLASS& key) { return Form<CLASS>().Write(out, key); } \
    XmlInputStream& ReadXml(XmlInputStream& in, CLASS& key) { return Form<CLASS>().Read(in, key); }

QX_ANSWER_XML_(_AnswerV4)
QX_ANSWER_XML_(_AnswerV5)
QX_ANSWER_XML_(_AnswerV6)
QX_ANSWER_XML_(_AnswerV7)
QX_ANSWER_XML_(_Answer)
