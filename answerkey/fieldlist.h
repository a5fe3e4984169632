// Copy and comparison of a record's own fields, driven by the record's list of
// member pointers (in declaration order), so each record names its fields once.
#pragma once

#include <tuple>

namespace ak {

// Copies every listed field of `from` into `to`, in list order.
template <class R, class... M>
void CopyFields(R& to, const R& from, const std::tuple<M...>& fields) {
    std::apply([&](auto... member) { ((to.*member = from.*member), ...); }, fields);
}

// True when every listed field is equal, tested in list order and stopping at
// the first difference. Floats compare exactly, so a NaN is never equal.
template <class R, class... M>
bool EqualFields(const R& a, const R& b, const std::tuple<M...>& fields) {
    return std::apply([&](auto... member) { return ((a.*member == b.*member) && ...); }, fields);
}

}  // namespace ak
