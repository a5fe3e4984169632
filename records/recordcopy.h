// Copying and comparison of a polymorphic record from one list of its fields.
#pragma once

#include <tuple>

#include "fieldeq.h"

// Inside the body of a record class with virtual operations: the copy
// constructor and assignment operator, then the virtual destructor and the
// virtual Assign (the first two virtual slots, in this order), both copying
// exactly the listed fields, and the comparison of the listed fields.
// Assign with the record itself changes nothing. Declare the default
// constructor separately.
#define QX_VIRTUAL_RECORD(CLASS, ...)                                          \
    QX_EQUAL_BY_FIELDS(CLASS, __VA_ARGS__)                                     \
    CLASS(const CLASS& other) { Assign(other); }                               \
    CLASS& operator=(const CLASS& other) { return CLASS::Assign(other); }      \
    virtual ~CLASS() = default;                                                \
    virtual CLASS& Assign(const CLASS& other) {                                \
        if (&other != this) std::tie(__VA_ARGS__) = other.FieldTie();          \
        return *this;                                                          \
    }
