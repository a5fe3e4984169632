// Copying and comparison of a polymorphic record from one list of its fields.
#pragma once

#include <cstdint>
#include <tuple>
#include <utility>

#include "binio.h"
#include "fieldeq.h"

// Inside the body of a record class with virtual operations: the copy
// constructor and assignment operator, the move constructor and assignment
// operator, then the virtual destructor and the virtual Assign (the first two
// virtual slots, in this order), all copying or moving exactly the listed
// fields, and the comparison of the listed fields. Assign with the record
// itself changes nothing. Declare the default constructor separately.
#define QX_VIRTUAL_RECORD(CLASS, ...)                                          \
    QX_EQUAL_BY_FIELDS(CLASS, __VA_ARGS__)                                     \
    CLASS(const CLASS& other) { Assign(other); }                               \
    CLASS& operator=(const CLASS& other) { return CLASS::Assign(other); }      \
    virtual ~CLASS() = default;                                                \
    virtual CLASS& Assign(const CLASS& other) {                                \
        if (&other != this) std::tie(__VA_ARGS__) = other.FieldTie();          \
        return *this;                                                          \
    }                                                                          \
    auto FieldRefs() { return std::tie(__VA_ARGS__); }                         \
    auto FieldRefs() const { return FieldTie(); }                              \
    CLASS(CLASS&& other) noexcept {                                            \
        FieldRefs() = ::rec::MoveAll(other.FieldRefs());                       \
    }                                                                          \
    CLASS& operator=(CLASS&& other) noexcept {                                 \
        if (&other != this) FieldRefs() = ::rec::MoveAll(other.FieldRefs());  \
        return *this;                                                          \
    }

// A polymorphic record whose binary form of version VERSION stores exactly
// the listed fields in the listed order: the default constructor, the members
// of QX_VIRTUAL_RECORD, BinaryFields and the four virtual binary operations.
#define QX_STORED_RECORD(CLASS, VERSION, ...)                                  \
    CLASS() = default;                                                         \
    QX_VIRTUAL_RECORD(CLASS, __VA_ARGS__)                                      \
    static constexpr uint8_t kBinaryVersion = VERSION;                         \
    template <class Self, class Ar>                                            \
    static void BinaryFields(Self& self, Ar& ar) {                             \
        ::rec::StoreEach(ar, self.FieldRefs());                                \
    }                                                                          \
    QX_BINARY_FORM(virtual)

namespace rec {
// The listed fields as rvalue references, so that assigning the tuple to
// another record's fields moves them.
template <class... T>
std::tuple<T&&...> MoveAll(const std::tuple<T&...>& fields) noexcept {
    return std::apply([](T&... field) { return std::tuple<T&&...>(std::move(field)...); }, fields);
}

// Hands every element of a tuple of field references to a binary archive.
template <class Ar, class Tuple>
void StoreEach(Ar& ar, const Tuple& fields) {
    std::apply([&ar](auto&... field) { (ar(field), ...); }, fields);
}
}  // namespace rec
