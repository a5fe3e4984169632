// Generated field accessors of the record classes.
//
// A record lists, after its data members, one line per field naming the
// kinds of accessors that field has; every kind below is generated here and
// nowhere else. Field types are taken from the member itself.
//
//   QX_GETTER(F)            F Get<F>() const                  a copy of the field
//   QX_FIELD(F)             QX_GETTER(F) and
//                           bool Set<F>(const F& value)        stores any value, true
//   QX_BOOL_FIELD(F)        QX_FIELD(F) and the switches
//                           void Set<F>True(), Set<F>ToTrue()     store true
//                           void Set<F>False(), Set<F>ToFalse()   store false
//   QX_ENUM_INDEX(F, E)     int Get<F>Index() const            position of the value
//                                                              in table E, -1 outside
//   QX_ENUM_SETTERS(F, E)   bool Set<F>Checked(int32_t)         stores a value of E, else
//                                                              false and no change
//                           bool Set<F>ByIndex(int)             the value at that position
//                           bool Set<F>FromDisplayText(const std::string&)
//                                                              exact display text of E
//   QX_DISPLAY_TEXT_SETTER(F, E)  Set<F>FromDisplayText alone
//   QX_VALUE_SETTERS(F, E)  per value of E, two identical setters
//                           void Set<F><Suffix>(), Set<F>To<Suffix>()
//                           (Suffix from E's list: SetMaxChangesUnlimited,
//                           SetMaxChangesToUnlimited, SetCsvLayoutCsv2, ...)
//   QX_ENUM_FIELD(F, E)     QX_FIELD, QX_ENUM_INDEX, QX_ENUM_SETTERS and
//                           QX_VALUE_SETTERS together: the full enumeration set
//   QX_NUMBER_FIELD(F, E)   int32_t Get<F>Number() const        the value when it belongs
//                                                              to E, else 0
//                           bool Set<F>Number(int32_t)          as Set<F>Checked
//   QX_NAMED_GETTER(N, F), QX_NAMED_FIELD(N, F), QX_NAMED_ENUM_FIELD(N, F, E)
//                           QX_GETTER, QX_FIELD and QX_ENUM_FIELD for a member F whose
//                           accessors are named after N (member `format`,
//                           GetFormat, SetFormatChecked, SetFormatHtml, ...)
//
// Naming of identical twins: where a kind has two identical parameterless
// setters, the second one inserts "To" before the value's name
// (SetIncludeIRHistoTrue / SetIncludeIRHistoToTrue,
// SetMaxChanges5 / SetMaxChangesTo5).
//
// For a class-wide (static) field, QX_STATIC_FIELD, QX_STATIC_ENUM_INDEX,
// QX_STATIC_ENUM_SETTERS, QX_STATIC_VALUE_SETTERS and QX_STATIC_ENUM_FIELD
// generate the same members as static functions.
//
// Example:
//     int32_t MaxChanges = 3;
//     std::string Label;
//     bool IncludeIRHisto = false;
//     QX_ENUM_FIELD(MaxChanges, MaxChanges)
//     QX_NUMBER_FIELD(MaxChanges, MaxChanges)
//     QX_FIELD(Label)
//     QX_BOOL_FIELD(IncludeIRHisto)
#pragma once

#include <cstdint>
#include <string>

#include "enums.h"

// S is empty or `static`; C is `const` or empty (static members take none);
// N is the name in the accessors, F the member (the same unless a record's
// members are spelled differently from its accessors).
#define QX_GETTER_(S, C, N, F) \
    S decltype(F) Get##N() C { return F; }

#define QX_FIELD_(S, C, N, F)  \
    QX_GETTER_(S, C, N, F)     \
    S bool Set##N(const decltype(F)& value) { \
        F = value;             \
        return true;           \
    }

#define QX_ENUM_INDEX_(S, C, N, F, E) \
    S int Get##N##Index() C { return ::en::IndexOf(::en::E, F); }

#define QX_ENUM_SETTERS_(S, N, F, E)                                     \
    S bool Set##N##Checked(int32_t value) {                              \
        if (::en::IndexOf(::en::E, value) < 0) return false;             \
        F = value;                                                       \
        return true;                                                     \
    }                                                                    \
    S bool Set##N##ByIndex(int index) { return ::en::ValueAt(::en::E, index, F); } \
    QX_DISPLAY_TEXT_SETTER_(S, N, F, E)

#define QX_DISPLAY_TEXT_SETTER_(S, N, F, E)                                      \
    S bool Set##N##FromDisplayText(const std::string& text) {                    \
        return ::en::ValueAt(::en::E, ::en::IndexOfDisplayText(::en::E, text), F); \
    }

// The list of E passes (S, N, F) through to each entry's setter pair.
#define QX_UNPACK_(S, N, F) S, N, F
#define QX_APPLY_(M, ...) M(__VA_ARGS__)
#define QX_VALUE_SETTER_(SNF, CONSTANT, Suffix, value, display) \
    QX_APPLY_(QX_VALUE_SETTER_PAIR_, QX_UNPACK_ SNF, Suffix, value)
#define QX_VALUE_SETTER_PAIR_(S, N, F, Suffix, value) \
    S void Set##N##Suffix() { F = value; }         \
    S void Set##N##To##Suffix() { F = value; }
#define QX_VALUE_SETTERS_(S, N, F, E) QX_ENUM_##E(QX_VALUE_SETTER_, (S, N, F))

#define QX_ENUM_FIELD_(S, C, N, F, E) \
    QX_FIELD_(S, C, N, F)             \
    QX_ENUM_INDEX_(S, C, N, F, E)     \
    QX_ENUM_SETTERS_(S, N, F, E)      \
    QX_VALUE_SETTERS_(S, N, F, E)

#define QX_GETTER(F) QX_GETTER_(, const, F, F)
#define QX_FIELD(F) QX_FIELD_(, const, F, F)
#define QX_BOOL_FIELD(F)                     \
    QX_FIELD(F)                              \
    void Set##F##True() { F = true; }        \
    void Set##F##ToTrue() { F = true; }      \
    void Set##F##False() { F = false; }      \
    void Set##F##ToFalse() { F = false; }
#define QX_ENUM_INDEX(F, E) QX_ENUM_INDEX_(, const, F, F, E)
#define QX_ENUM_SETTERS(F, E) QX_ENUM_SETTERS_(, F, F, E)
#define QX_DISPLAY_TEXT_SETTER(F, E) QX_DISPLAY_TEXT_SETTER_(, F, F, E)
#define QX_VALUE_SETTERS(F, E) QX_VALUE_SETTERS_(, F, F, E)
#define QX_ENUM_FIELD(F, E) QX_ENUM_FIELD_(, const, F, F, E)
#define QX_NUMBER_FIELD(F, E)                                                   \
    int32_t Get##F##Number() const { return ::en::NumberOf(::en::E, F); }       \
    bool Set##F##Number(int32_t value) { return Set##F##Checked(value); }

#define QX_STATIC_FIELD(F) QX_FIELD_(static, , F, F)
#define QX_STATIC_ENUM_INDEX(F, E) QX_ENUM_INDEX_(static, , F, F, E)
#define QX_STATIC_ENUM_SETTERS(F, E) QX_ENUM_SETTERS_(static, F, F, E)
#define QX_STATIC_VALUE_SETTERS(F, E) QX_VALUE_SETTERS_(static, F, F, E)
#define QX_STATIC_ENUM_FIELD(F, E) QX_ENUM_FIELD_(static, , F, F, E)

// For a member spelled differently from its accessors (member `format`,
// accessors GetFormat, SetFormatChecked, ...): the same sets under the name N.
#define QX_NAMED_GETTER(N, F) QX_GETTER_(, const, N, F)
#define QX_NAMED_FIELD(N, F) QX_FIELD_(, const, N, F)
#define QX_NAMED_ENUM_FIELD(N, F, E) QX_ENUM_FIELD_(, const, N, F, E)
