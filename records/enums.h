// Enumerations of the record model and their text tables.
//
// Every enumeration has three faces: its int value (stored in binary forms),
// its key text (stored in XML forms) and its display text (offered in lists).
// Fields that hold an enumeration are plain int32_t and may hold any value;
// the conversions below decide what a value outside the enumeration gives.
//
// An enumeration E is declared once, as a list macro whose entries are
//     X(A, CONSTANT, Suffix, value, "display text")
// where CONSTANT is the enumerator (its spelling is also the key text),
// Suffix names the value in generated setters (Set<Field><Suffix>), and A is
// passed through untouched for the caller of the list. Then
//     QX_ENUMERATION(E)
// defines the enumerator constants (inline constexpr int32_t CONSTANT), the
// table ::en::E and the converters
//     int         EIndex(int32_t value)         position in the table, -1 outside
//     std::string EDisplayText(int32_t value)   "" outside
//     int32_t     EFromKey(const std::string&)  exact match, else the first value
//     std::string EToKey(int32_t value)         else the first key text
//     int         ENames(std::vector<std::string>* list)
//                 appends every display text in table order (unless list is
//                 null) and returns their number.
// A number-valued enumeration adds QX_ENUM_NUMBER(E):
//     int32_t     ENumber(int32_t value)        the value itself, 0 outside.
// A table that shares its enumerators with another one (an older form's
// variant) uses QX_ENUM_TABLE(E) alone, and a class that carries its own
// copies of converters over some table puts
//     QX_ENUM_CONVERTERS(static, Name, E)    or    QX_ENUM_KEY_CONVERTERS(static, Name, E)
// into its body (NameIndex ... NameNames, or only NameFromKey / NameToKey).
//
// Example, a new enumeration:
//     #define QX_ENUM_ListMode(X, A)  X(A, MANUAL, Manual, 0, "Manual")
//                                     X(A, CONTINUOUS, Continuous, 1, "Continuous")
// (one entry per line, joined by line continuations), then
//     QX_ENUMERATION(ListMode)
// Fields bind to a table through the accessor macros of accessors.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace en {

struct Entry {
    int32_t value;
    const char* key;
    const char* display;
};

// A view of one enumeration's table.
struct Table {
    const Entry* entries;
    std::size_t size;
    template <std::size_t N>
    constexpr Table(const Entry (&e)[N]) : entries(e), size(N) {}
};

int IndexOf(Table t, int32_t value);
std::string DisplayTextOf(Table t, int32_t value);
int32_t FromKey(Table t, const std::string& key);
std::string ToKey(Table t, int32_t value);
int Names(Table t, std::vector<std::string>* list);
int32_t NumberOf(Table t, int32_t value);
// The position of the entry whose display text equals `text` exactly, or -1.
int IndexOfDisplayText(Table t, const std::string& text);
// The value at a position; false when the position is outside the table.
bool ValueAt(Table t, int index, int32_t& value);

}  // namespace en

#define QX_ENUM_ENTRY_(A, CONSTANT, Suffix, value, display) {value, #CONSTANT, display},
#define QX_ENUM_CONSTANT_(A, CONSTANT, Suffix, value, display) \
    inline constexpr int32_t CONSTANT = value;

#define QX_ENUM_TABLE(E)                                                   \
    namespace en {                                                         \
    inline constexpr Entry E[] = {QX_ENUM_##E(QX_ENUM_ENTRY_, ~)};         \
    }

#define QX_ENUM_KEY_CONVERTERS(SPEC, Name, E)                                                \
    SPEC int32_t Name##FromKey(const std::string& key) { return ::en::FromKey(::en::E, key); } \
    SPEC std::string Name##ToKey(int32_t value) { return ::en::ToKey(::en::E, value); }

#define QX_ENUM_CONVERTERS(SPEC, Name, E)                                                     \
    SPEC int Name##Index(int32_t value) { return ::en::IndexOf(::en::E, value); }             \
    SPEC std::string Name##DisplayText(int32_t value) { return ::en::DisplayTextOf(::en::E, value); } \
    QX_ENUM_KEY_CONVERTERS(SPEC, Name, E)                                                     \
    SPEC int Name##Names(std::vector<std::string>* list) { return ::en::Names(::en::E, list); }

#define QX_ENUM_NUMBER(E) \
    inline int32_t E##Number(int32_t value) { return ::en::NumberOf(::en::E, value); }

#define QX_ENUMERATION(E)                     \
    QX_ENUM_##E(QX_ENUM_CONSTANT_, ~)         \
    QX_ENUM_TABLE(E)                          \
    QX_ENUM_CONVERTERS(inline, E, E)

// --- question options ---------------------------------------------------------

// The three question types that every form knows.
#define QX_ENUM_QuestionTypeV1(X, A)                                          \
    X(A, QT_MULTIPLE_CHOICE, MultipleChoice, 0, "Multiple Choice")            \
    X(A, QT_TRUE_FALSE, TrueFalse, 1, "True False")                           \
    X(A, QT_YES_NO_ABSTAIN, YesNoAbstain, 2, "Yes No Abstain")

#define QX_ENUM_QuestionType(X, A)                                                        \
    QX_ENUM_QuestionTypeV1(X, A)                                                          \
    X(A, QT_FILL_IN_THE_BLANK, FillInTheBlank, 3, "Fill in the blank")                    \
    X(A, QT_FILL_IN_THE_BLANK_NUMERIC, FillInTheBlankNumeric, 4, "Fill in the blank - Numeric")
QX_ENUMERATION(QuestionType)

#define QX_ENUM_ResponseType(X, A)                          \
    X(A, RT_LETTERS, Letters, 0, "Letters (A,B,...)")       \
    X(A, RT_NUMBERS, Numbers, 1, "Numbers (1,2,...)")
QX_ENUMERATION(ResponseType)

#define QX_ENUM_MaxChanges(X, A)                  \
    X(A, MCA_1, 1, 1, "1")                        \
    X(A, MCA_2, 2, 2, "2")                        \
    X(A, MCA_3, 3, 3, "3")                        \
    X(A, MCA_4, 4, 4, "4")                        \
    X(A, MCA_5, 5, 5, "5")                        \
    X(A, MCA_6, 6, 6, "6")                        \
    X(A, MCA_7, 7, 7, "7")                        \
    X(A, MCA_8, 8, 8, "8")                        \
    X(A, MCA_9, 9, 9, "9")                        \
    X(A, MCA_UNLIMITED, Unlimited, 9999, "Unlimited")
QX_ENUMERATION(MaxChanges)
QX_ENUM_NUMBER(MaxChanges)

#define QX_ENUM_CsvLayout(X, A)                         \
    X(A, CSV1, Csv1, 0, "ID, Key, Time")                \
    X(A, CSV2, Csv2, 1, "Quest. #, ID, Key, Time")
QX_ENUMERATION(CsvLayout)

// The stored forms' own variants. Version 0 knows five question types whose
// 3 and 4 are the reverse of the current ones, and keeps the number of
// multiple-choice responses as an enumeration; versions 1 to 3 know only the
// first three question types.
#define QX_ENUM_QuestionTypeV0(X, A)                                          \
    QX_ENUM_QuestionTypeV1(X, A)                                              \
    X(A, QT_FIB, Fib, 3, "Fill In The Blank Numerical")                       \
    X(A, QT_FIBTEXT, FibText, 4, "Fill In The Blank Text")
QX_ENUM_TABLE(QuestionTypeV0)
QX_ENUM_TABLE(QuestionTypeV1)

#define QX_ENUM_NumChoicesV0(X, A)                 \
    X(A, MCO_1, 1, 1, "1 (A)")                     \
    X(A, MCO_2, 2, 2, "2 (A,B)")                   \
    X(A, MCO_3, 3, 3, "3 (A,B,C)")                 \
    X(A, MCO_4, 4, 4, "4 (A,B,C,D)")               \
    X(A, MCO_5, 5, 5, "5 (A,B,C,D,E)")
QX_ENUM_TABLE(NumChoicesV0)

// --- transmitted responses ------------------------------------------------------

// The respondent's confidence in a response; NA (no confidence given) is the
// default of a transmission. Its key texts carry no type prefix.
#define QX_ENUM_Confidence(X, A)          \
    X(A, LOW, Low, 0, "Low")              \
    X(A, MEDIUM, Medium, 1, "Medium")     \
    X(A, HIGH, High, 2, "High")           \
    X(A, NA, Na, 3, "NA")
QX_ENUMERATION(Confidence)
