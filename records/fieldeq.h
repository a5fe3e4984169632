// Member-wise comparison of a record from one list of its fields.
#pragma once

#include <tuple>

// Inside a class body: declares the free operator== and operator!= of CLASS,
// comparing the listed fields in order (floats exactly, so a NaN field makes
// two records unequal).
#define QX_EQUAL_BY_FIELDS(CLASS, ...)                                                        \
    auto FieldTie() const { return std::tie(__VA_ARGS__); }                                   \
    friend bool operator==(const CLASS& a, const CLASS& b) { return a.FieldTie() == b.FieldTie(); } \
    friend bool operator!=(const CLASS& a, const CLASS& b) { return !(a == b); }
