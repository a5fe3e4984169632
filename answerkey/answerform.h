// The one design behind every stored form of the answer key.
//
// The key has been stored in nine forms: the current `_Answer` (form 8) and
// the older classes `_AnswerV0` to `_AnswerV7`. They differ only in which of
// the fields below they hold, in their bases (the options, and from form 3 on
// also the histogram) and in the output styles they know. A form is declared
// by its bases and one line naming its fields in stored order:
//
//   class _AnswerV1 : public _OptQuestion {
//   public:
//       QX_ANSWER_FORM(_AnswerV1, 1, _AnswerV0, OutputStyleV0,
//                      Graded, CorrectPoints, IncorrectPoints, Ignore, Points,
//                      CorrectFlags, ClassKey, QuestionNumber, OutputStyle)
//   };
//
// which gives the members with their defaults and generated accessors, the
// form's own output-style key converters, copy and comparison, and the binary
// form (version byte, options part, histogram part when the form has one,
// then the fields; an older version is read through OlderForm and Upgrade).
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "accessors.h"
#include "binio.h"
#include "enums.h"
#include "histogram.h"
#include "optquestion.h"
#include "xmlstream.h"

// Output styles of the key's one-line text form. The stored forms 0 to 4 know
// the first three.
#define QX_ENUM_OutputStyleV0(X, A)                                  \
    X(A, OS_FULL, Full, 0, "Full")                                   \
    X(A, OS_CORRECTONLY, CorrectOnly, 1, "Correct Only")             \
    X(A, OS_CORRECTNOPOINTS, CorrectNoPoints, 2, "Correct No Points")
#define QX_ENUM_OutputStyle(X, A) \
    QX_ENUM_OutputStyleV0(X, A)   \
    X(A, OS_DEBUG, Debug, 3, "DEBUG")
QX_ENUMERATION(OutputStyle)
QX_ENUM_TABLE(OutputStyleV0)

namespace ak {

using PointsMap = std::map<std::string, float>;     // response -> points
using FlagsMap = std::map<std::string, bool>;       // response -> correct
using ToleranceMap = std::map<std::string, float>;  // response -> relative tolerance
using GainMap = std::map<int32_t, float>;           // confidence level -> multiplier
using Bytes = std::vector<char>;

// How a field's value travels in the stored forms.
struct Plain {};         // as its type says
struct ZeroStart {};     // binary: read through a value that starts at 0
struct Style {};         // XML: the form's output-style key text

}  // namespace ak

// Every field that a form of the key can hold, in stored order:
//   X(A, name, type, default, accessors, element)
// accessors: BOOL (QX_BOOL_FIELD), VALUE (QX_FIELD), STYLE (the enumeration
// set over the form's output styles) or NONE.
#define QX_ANSWER_FIELD_Coupled(X, A) X(A, Coupled, bool, true, BOOL, Plain)
#define QX_ANSWER_FIELD_Graded(X, A) X(A, Graded, bool, false, BOOL, Plain)
#define QX_ANSWER_FIELD_CorrectPoints(X, A) X(A, CorrectPoints, float, 3.0f, NONE, Plain)
#define QX_ANSWER_FIELD_IncorrectPoints(X, A) X(A, IncorrectPoints, float, 1.0f, NONE, Plain)
#define QX_ANSWER_FIELD_Ignore(X, A) X(A, Ignore, bool, false, BOOL, Plain)
#define QX_ANSWER_FIELD_Points(X, A) X(A, Points, ::ak::PointsMap, {}, NONE, Plain)
#define QX_ANSWER_FIELD_CorrectFlags(X, A) X(A, CorrectFlags, ::ak::FlagsMap, {}, NONE, Plain)
// Form 6 only: one relative tolerance for the key's numeric answer.
#define QX_ANSWER_FIELD_NumericTolerance(X, A) X(A, NumericTolerance, double, 0.02, VALUE, Plain)
#define QX_ANSWER_FIELD_NumericTolerances(X, A) \
    X(A, NumericTolerances, ::ak::ToleranceMap, {}, NONE, Plain)
// Form 7 only: carried and stored, never computed with.
#define QX_ANSWER_FIELD_DefaultTolerance(X, A) X(A, DefaultTolerance, double, 0.02, VALUE, Plain)
#define QX_ANSWER_FIELD_ClassKey(X, A) X(A, ClassKey, int32_t, 0, VALUE, ZeroStart)
#define QX_ANSWER_FIELD_QuestionNumber(X, A) X(A, QuestionNumber, uint32_t, 0, VALUE, ZeroStart)
#define QX_ANSWER_FIELD_OutputStyle(X, A) \
    X(A, OutputStyle, int32_t, OS_CORRECTNOPOINTS, STYLE, Style)
#define QX_ANSWER_FIELD_IgnoreConfidence(X, A) X(A, IgnoreConfidence, bool, true, BOOL, Plain)
// The older forms start with empty gains; the current one fills them.
#define QX_ANSWER_FIELD_CorrectGains(X, A) X(A, CorrectGains, ::ak::GainMap, {}, NONE, Plain)
#define QX_ANSWER_FIELD_IncorrectGains(X, A) X(A, IncorrectGains, ::ak::GainMap, {}, NONE, Plain)
#define QX_ANSWER_FIELD_ScreenShot(X, A) X(A, ScreenShot, ::ak::Bytes, {}, NONE, Plain)

// M(A, x) for every further argument x (up to 17).
#define QX_EACH_1_(M, A, x) M(A, x)
#define QX_EACH_2_(M, A, x, ...) M(A, x) QX_EACH_1_(M, A, __VA_ARGS__)
#define QX_EACH_3_(M, A, x, ...) M(A, x) QX_EACH_2_(M, A, __VA_ARGS__)
#define QX_EACH_4_(M, A, x, ...) M(A, x) QX_EACH_3_(M, A, __VA_ARGS__)
#define QX_EACH_5_(M, A, x, ...) M(A, x) QX_EACH_4_(M, A, __VA_ARGS__)
#define QX_EACH_6_(M, A, x, ...) M(A, x) QX_EACH_5_(M, A, __VA_ARGS__)
#define QX_EACH_7_(M, A, x, ...) M(A, x) QX_EACH_6_(M, A, __VA_ARGS__)
#define QX_EACH_8_(M, A, x, ...) M(A, x) QX_EACH_7_(M, A, __VA_ARGS__)
#define QX_EACH_9_(M, A, x, ...) M(A, x) QX_EACH_8_(M, A, __VA_ARGS__)
#define QX_EACH_10_(M, A, x, ...) M(A, x) QX_EACH_9_(M, A, __VA_ARGS__)
#define QX_EACH_11_(M, A, x, ...) M(A, x) QX_EACH_10_(M, A, __VA_ARGS__)
#define QX_EACH_12_(M, A, x, ...) M(A, x) QX_EACH_11_(M, A, __VA_ARGS__)
#define QX_EACH_13_(M, A, x, ...) M(A, x) QX_EACH_12_(M, A, __VA_ARGS__)
#define QX_EACH_14_(M, A, x, ...) M(A, x) QX_EACH_13_(M, A, __VA_ARGS__)
#define QX_EACH_15_(M, A, x, ...) M(A, x) QX_EACH_14_(M, A, __VA_ARGS__)
#define QX_EACH_16_(M, A, x, ...) M(A, x) QX_EACH_15_(M, A, __VA_ARGS__)
#define QX_EACH_17_(M, A, x, ...) M(A, x) QX_EACH_16_(M, A, __VA_ARGS__)
#define QX_EACH_PICK_(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16, _17, N, \
                      ...)                                                                        \
    N
#define QX_FOR_EACH_(M, A, ...)                                                                    \
    QX_EACH_PICK_(__VA_ARGS__, QX_EACH_17_, QX_EACH_16_, QX_EACH_15_, QX_EACH_14_, QX_EACH_13_,     \
                  QX_EACH_12_, QX_EACH_11_, QX_EACH_10_, QX_EACH_9_, QX_EACH_8_, QX_EACH_7_,         \
                  QX_EACH_6_, QX_EACH_5_, QX_EACH_4_, QX_EACH_3_, QX_EACH_2_, QX_EACH_1_, ~)         \
    (M, A, __VA_ARGS__)

#define QX_ANSWER_ACCESSORS_BOOL(F, STYLES) QX_BOOL_FIELD(F)
#define QX_ANSWER_ACCESSORS_VALUE(F, STYLES) QX_FIELD(F)
#define QX_ANSWER_ACCESSORS_STYLE(F, STYLES) QX_ENUM_FIELD(F, STYLES)
#define QX_ANSWER_ACCESSORS_NONE(F, STYLES)

#define QX_ANSWER_DECLARE_ONE_(STYLES, name, type, def, accessors, element) \
    type name = def;                                                      \
    QX_ANSWER_ACCESSORS_##accessors(name, STYLES)
#define QX_ANSWER_DECLARE_(STYLES, F) QX_ANSWER_FIELD_##F(QX_ANSWER_DECLARE_ONE_, STYLES)

#define QX_ANSWER_VISIT_ONE_(CLASS, name, type, def, accessors, element) \
    visit(#name, &CLASS::name, ::ak::element{});
#define QX_ANSWER_VISIT_(CLASS, F) QX_ANSWER_FIELD_##F(QX_ANSWER_VISIT_ONE_, CLASS)

// Inside the body of a form: its fields (names from the table above, in
// stored order), accessors, output-style key converters, comparison, field
// visitor and binary form. OLDER is the form before it (void for none);
// STYLES the output-style table it knows.
#define QX_ANSWER_FIELDS(CLASS, VERSION, OLDER, STYLES, ...)                                      \
    QX_FOR_EACH_(QX_ANSWER_DECLARE_, STYLES, __VA_ARGS__)                                        \
    QX_ENUM_KEY_CONVERTERS(static, OutputStyle, STYLES)                                          \
    /* visit(name, member pointer, element kind) for every own field in stored order */          \
    template <class Visit>                                                                       \
    static void EachField(Visit&& visit) {                                                       \
        QX_FOR_EACH_(QX_ANSWER_VISIT_, CLASS, __VA_ARGS__)                                       \
    }                                                                                            \
    friend bool operator==(const CLASS& a, const CLASS& b) { return ::ak::FormsEqual(a, b); }    \
    friend bool operator!=(const CLASS& a, const CLASS& b) { return !(a == b); }                 \
    static constexpr uint8_t kBinaryVersion = VERSION;                                           \
    using OlderForm = OLDER;                                                                     \
    template <class Self, class Ar>                                                              \
    static void BinaryFields(Self& self, Ar& ar) {                                               \
        ::ak::StoreForm(self, ar);                                                               \
    }                                                                                            \
    QX_BINARY_FORM_OVERRIDE()

// An older form: QX_ANSWER_FIELDS with default construction, copy (default
// construction followed by assignment) and destruction.
#define QX_ANSWER_FORM(CLASS, VERSION, OLDER, STYLES, ...)            \
    QX_ANSWER_FIELDS(CLASS, VERSION, OLDER, STYLES, __VA_ARGS__)      \
    CLASS() = default;                                                \
    CLASS(const CLASS& other) : CLASS() { *this = other; }           \
    CLASS& operator=(const CLASS& other) { return ::ak::CopyForm(*this, other); } \
    ~CLASS() override = default;

// Forms 4 to 8, which have an XML form: the "Answer" tag's attributes are
// not for the key (the readers test the version attribute themselves).
#define QX_ANSWER_READ_ATTRIBUTES \
    void ReadAttributes(const XmlAttributeSet&) {}

namespace ak {

template <class F>
inline constexpr bool kHasHistogram = std::is_base_of_v<_Histogram, F>;

// The whole record: the options part through _OptQuestion::Assign, the
// histogram part (when the form has one) through _Histogram::Assign, then
// every own field in stored order. Assigning a record to itself does nothing.
template <class F>
F& CopyForm(F& to, const F& from) {
    if (&to == &from) return to;
    to._OptQuestion::Assign(from);
    if constexpr (kHasHistogram<F>) to._Histogram::Assign(from);
    F::EachField([&](const char*, auto member, auto) { to.*member = from.*member; });
    return to;
}

// Moves every own field; the parts are not touched.
template <class F>
void MoveOwnFields(F& to, F& from) noexcept {
    F::EachField([&](const char*, auto member, auto) { to.*member = std::move(from.*member); });
}

// The whole record moved, part by part as CopyForm copies it.
template <class F>
F& MoveForm(F& to, F& from) noexcept {
    if (&to == &from) return to;
    static_cast<_OptQuestion&>(to) = std::move(static_cast<_OptQuestion&>(from));
    if constexpr (kHasHistogram<F>) static_cast<_Histogram&>(to) = std::move(static_cast<_Histogram&>(from));
    MoveOwnFields(to, from);
    return to;
}

// Options part, histogram part, then the own fields in stored order; floats
// compare exactly, so a NaN never compares equal.
template <class F>
bool FormsEqual(const F& a, const F& b) {
    if (!(static_cast<const _OptQuestion&>(a) == static_cast<const _OptQuestion&>(b))) return false;
    if constexpr (kHasHistogram<F>) {
        if (!(static_cast<const _Histogram&>(a) == static_cast<const _Histogram&>(b))) return false;
    }
    bool equal = true;
    F::EachField([&](const char*, auto member, auto) { equal = equal && a.*member == b.*member; });
    return equal;
}

// The binary record after its version byte: the options part and the
// histogram part, each by its own form, then the own fields. Each map and the
// screen shot are emptied when their turn comes, not before the first field.
template <class Self, class Ar>
void StoreForm(Self& self, Ar& ar) {
    using F = std::remove_const_t<Self>;
    ar.template Base<_OptQuestion>(self);
    if constexpr (kHasHistogram<F>) ar.template Base<_Histogram>(self);
    F::EachField([&](const char*, auto member, auto element) {
        if constexpr (std::is_same_v<decltype(element), ak::ZeroStart>)
            ar(bin::StartsAtZero(self.*member));
        else
            ar(self.*member);
    });
}

// Copies every own field that both forms hold (same name and type); the
// target's other fields stay as they are. The parts are not touched.
template <class From, class To>
void CopySharedFields(const From& from, To& to) {
    From::EachField([&](const char* fromName, auto fromMember, auto) {
        To::EachField([&](const char* toName, auto toMember, auto) {
            using FromType = std::decay_t<decltype(from.*fromMember)>;
            using ToType = std::decay_t<decltype(to.*toMember)>;
            if constexpr (std::is_same_v<FromType, ToType>) {
                if (std::strcmp(fromName, toName) == 0) to.*toMember = from.*fromMember;
            }
        });
    });
}

// An upgrade's common part: the options part, the histogram part when both
// forms have one, and the shared own fields.
template <class From, class To>
void UpgradeShared(const From& from, To& to) {
    to._OptQuestion::Assign(from);
    if constexpr (kHasHistogram<From> && kHasHistogram<To>) to._Histogram::Assign(from);
    CopySharedFields(from, to);
}

}  // namespace ak
