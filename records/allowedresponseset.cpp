/*
 * Out-of-line members of rec::AllowedResponseSet that keep its text index exact. Range and key
 * erasures discount each response that leaves, CountSlow and Build create or update the counts,
 * and a failed allocation drops the index so that lookups scan instead.
 */
#include "allowedresponseset.h"

#include <new>

namespace rec {

bool AllowedResponseSet::IndexHolds(const std::string& text) const {
    return index_->find(text) != index_->end();
}

AllowedResponseSet::iterator AllowedResponseSet::erase(const_iterator first, const_iterator last) {
    // Responses are discounted before the erase, while they can still be read.
    if (index_)
        for (const_iterator it = first; it != last; ++it) Discount(*it);
    return set_.erase(first, last);
}

AllowedResponseSet::size_type AllowedResponseSet::erase(const key_type& key) {
    const const_iterator found = set_.find(key);
    if (found == set_.end()) return 0;
    erase(found);
    return 1;
}

AllowedResponseSet::node_type AllowedResponseSet::extract(const key_type& key) {
    const const_iterator found = set_.find(key);
    return found == set_.end() ? node_type() : extract(found);
}

void AllowedResponseSet::CountSlow(const value_type& response) noexcept {
    // With no index, the set has just reached kIndexFrom (or an earlier build failed), so the
    // whole index is built, this response included.
    if (!index_) return Reindex();
    try {
        ++(*index_)[response.Response];
    } catch (const std::bad_alloc&) {
        index_.reset();
    }
}

void AllowedResponseSet::Discount(const value_type& response) noexcept {
    const Index::iterator entry = index_->find(response.Response);
    // The index counts every response, so the entry exists; removing it at zero keeps IndexHolds
    // false for that text.
    if (--entry->second == 0) index_->erase(entry);
}

void AllowedResponseSet::Build() noexcept {
    try {
        auto index = std::make_unique<Index>();
        for (const _AllowedResponse& r : set_) ++(*index)[r.Response];
        index_ = std::move(index);
    } catch (const std::bad_alloc&) {
        // Lookups scan until the next insertion builds the index.
    }
}

}  // namespace rec
