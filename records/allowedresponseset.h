// The allowed responses of a question: _AllowedResponse records in ascending
// Order, at most one per Order, behind the interface of std::set that the
// records and their callers use (insertion with or without a hint, emplace,
// node handles, erasure, clear, swap, comparison, iteration, initializer
// lists), plus a lookup by response text.
//
// ContainsResponse(text) answers what a scan with _AllowedResponse::Matches
// would: whether some response's Response equals the text (several responses
// may share a text under different Orders). Small sets answer by that scan
// and hold nothing beside their std::set. A set that grows to kIndexFrom
// responses builds an index of its texts, each with the number of responses
// that carry it, and from then on answers in logarithmic time, so a question
// that lists thousands of answers does not rescan them for every answer it
// adds. The index is private and kept exact by every member that changes the
// set: a response that comes in is counted, one that leaves (erased, or
// extracted as a node) is discounted; clear drops the index; copies,
// refills and sets made from a list or range build one anew when large;
// moves and swaps carry it with the responses. Elements are reachable only
// as const, as in std::set, so no change can pass the set by. An index that
// cannot be built or updated for want of memory is dropped, and lookups scan
// until the next insertion builds it anew.
//
//   rec::AllowedResponseSet set = {{"A", "A", 0}, {"B", "B", 1}};
//   set.insert({"A", "again", 2});     // a second response with the text "A"
//   set.ContainsResponse("A");         // true, and still after erasing one "A"
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "allowedresponse.h"
#include "binio.h"

namespace rec {

class AllowedResponseSet {
    using Set = std::set<_AllowedResponse, _AllowedResponse::LessByOrder>;

public:
    using key_type = Set::key_type;
    using value_type = Set::value_type;
    using size_type = Set::size_type;
    using difference_type = Set::difference_type;
    using key_compare = Set::key_compare;
    using value_compare = Set::value_compare;
    using allocator_type = Set::allocator_type;
    using reference = Set::reference;
    using const_reference = Set::const_reference;
    using pointer = Set::pointer;
    using const_pointer = Set::const_pointer;
    using iterator = Set::iterator;
    using const_iterator = Set::const_iterator;
    using reverse_iterator = Set::reverse_iterator;
    using const_reverse_iterator = Set::const_reverse_iterator;
    using node_type = Set::node_type;
    using insert_return_type = Set::insert_return_type;

    // The size at which a set builds its index: a scan of fewer texts costs
    // less than keeping one up to date.
    static constexpr size_type kIndexFrom = 32;

    AllowedResponseSet() = default;
    AllowedResponseSet(std::initializer_list<value_type> list) : set_(list) { Reindex(); }
    template <class InputIt>
    AllowedResponseSet(InputIt first, InputIt last) : set_(first, last) {
        Reindex();
    }
    AllowedResponseSet(const AllowedResponseSet& other) : set_(other.set_) { Reindex(); }
    // The moved-from set is left empty, without an index.
    AllowedResponseSet(AllowedResponseSet&& other) noexcept
        : set_(std::move(other.set_)), index_(std::move(other.index_)) {
        other.set_.clear();
    }
    AllowedResponseSet& operator=(const AllowedResponseSet& other) {
        if (&other == this) return *this;
        // The std::set assignment reuses this set's nodes; should it fail,
        // the responses are unspecified, so the index goes first.
        index_.reset();
        set_ = other.set_;
        Reindex();
        return *this;
    }
    AllowedResponseSet& operator=(AllowedResponseSet&& other) noexcept {
        if (&other == this) return *this;
        set_ = std::move(other.set_);
        index_ = std::move(other.index_);
        other.set_.clear();
        return *this;
    }
    AllowedResponseSet& operator=(std::initializer_list<value_type> list) {
        index_.reset();
        set_ = list;
        Reindex();
        return *this;
    }
    ~AllowedResponseSet() = default;

    // --- iteration and size ---
    iterator begin() noexcept { return set_.begin(); }
    const_iterator begin() const noexcept { return set_.begin(); }
    const_iterator cbegin() const noexcept { return set_.cbegin(); }
    iterator end() noexcept { return set_.end(); }
    const_iterator end() const noexcept { return set_.end(); }
    const_iterator cend() const noexcept { return set_.cend(); }
    reverse_iterator rbegin() noexcept { return set_.rbegin(); }
    const_reverse_iterator rbegin() const noexcept { return set_.rbegin(); }
    const_reverse_iterator crbegin() const noexcept { return set_.crbegin(); }
    reverse_iterator rend() noexcept { return set_.rend(); }
    const_reverse_iterator rend() const noexcept { return set_.rend(); }
    const_reverse_iterator crend() const noexcept { return set_.crend(); }
    bool empty() const noexcept { return set_.empty(); }
    size_type size() const noexcept { return set_.size(); }
    size_type max_size() const noexcept { return set_.max_size(); }

    // --- lookups by Order ---
    iterator find(const key_type& key) { return set_.find(key); }
    const_iterator find(const key_type& key) const { return set_.find(key); }
    size_type count(const key_type& key) const { return set_.count(key); }
    iterator lower_bound(const key_type& key) { return set_.lower_bound(key); }
    const_iterator lower_bound(const key_type& key) const { return set_.lower_bound(key); }
    iterator upper_bound(const key_type& key) { return set_.upper_bound(key); }
    const_iterator upper_bound(const key_type& key) const { return set_.upper_bound(key); }
    std::pair<iterator, iterator> equal_range(const key_type& key) { return set_.equal_range(key); }
    std::pair<const_iterator, const_iterator> equal_range(const key_type& key) const {
        return set_.equal_range(key);
    }
    key_compare key_comp() const { return set_.key_comp(); }
    value_compare value_comp() const { return set_.value_comp(); }
    allocator_type get_allocator() const noexcept { return set_.get_allocator(); }

    // --- lookup by text ---
    // Whether some response's Response equals `text` (the empty text too).
    bool ContainsResponse(const std::string& text) const {
        if (index_) return IndexHolds(text);
        for (const _AllowedResponse& r : set_)
            if (r.Matches(text)) return true;
        return false;
    }

    // --- changes ---
    std::pair<iterator, bool> insert(const value_type& value) { return Added(set_.insert(value)); }
    std::pair<iterator, bool> insert(value_type&& value) {
        return Added(set_.insert(std::move(value)));
    }
    iterator insert(const_iterator hint, const value_type& value) {
        const size_type before = set_.size();
        return Added(set_.insert(hint, value), before);
    }
    iterator insert(const_iterator hint, value_type&& value) {
        const size_type before = set_.size();
        return Added(set_.insert(hint, std::move(value)), before);
    }
    template <class InputIt>
    void insert(InputIt first, InputIt last) {
        for (; first != last; ++first) insert(*first);
    }
    void insert(std::initializer_list<value_type> list) { insert(list.begin(), list.end()); }
    insert_return_type insert(node_type&& node) {
        insert_return_type result = set_.insert(std::move(node));
        if (result.inserted) Count(*result.position);
        return result;
    }
    iterator insert(const_iterator hint, node_type&& node) {
        const size_type before = set_.size();
        return Added(set_.insert(hint, std::move(node)), before);
    }
    template <class... Args>
    std::pair<iterator, bool> emplace(Args&&... args) {
        return Added(set_.emplace(std::forward<Args>(args)...));
    }
    template <class... Args>
    iterator emplace_hint(const_iterator hint, Args&&... args) {
        const size_type before = set_.size();
        return Added(set_.emplace_hint(hint, std::forward<Args>(args)...), before);
    }

    iterator erase(const_iterator position) {
        if (index_) Discount(*position);
        return set_.erase(position);
    }
    iterator erase(const_iterator first, const_iterator last);
    size_type erase(const key_type& key);
    node_type extract(const_iterator position) {
        if (index_) Discount(*position);
        return set_.extract(position);
    }
    node_type extract(const key_type& key);
    void clear() noexcept {
        set_.clear();
        index_.reset();
    }
    // Replaces the responses by those that `fill` adds, reusing the set's own
    // nodes, so that building the same responses again allocates nothing.
    // `fill` is called once with a callable add(response, longName, order)
    // (texts as std::string_view); each call appends in constant time when
    // `order` is above every Order added before (any other order still
    // works, slower; a taken Order keeps the first response). Nodes left over
    // are released at the end, and the index is built anew once.
    template <class Fill>
    void Refill(Fill&& fill);
    void swap(AllowedResponseSet& other) noexcept {
        set_.swap(other.set_);
        index_.swap(other.index_);
    }
    friend void swap(AllowedResponseSet& a, AllowedResponseSet& b) noexcept { a.swap(b); }

    // Equal when the responses are equal, in order; the index takes no part.
    friend bool operator==(const AllowedResponseSet& a, const AllowedResponseSet& b) {
        return a.set_ == b.set_;
    }
    friend bool operator!=(const AllowedResponseSet& a, const AllowedResponseSet& b) {
        return !(a == b);
    }

private:
    // Response text -> how many responses carry it. Ordered rather than
    // hashed: no crafted list of answers can make its lookups degrade.
    using Index = std::map<std::string, size_type>;

    // Bookkeeping after an insertion that may not have taken place.
    std::pair<iterator, bool> Added(std::pair<iterator, bool> result) {
        if (result.second) Count(*result.first);
        return result;
    }
    iterator Added(iterator position, size_type sizeBefore) {
        if (set_.size() != sizeBefore) Count(*position);
        return position;
    }
    // `response` has just come in: it is counted, or the index is built once
    // the set is large enough to keep one.
    void Count(const value_type& response) noexcept {
        if (index_ || set_.size() >= kIndexFrom) CountSlow(response);
    }
    void CountSlow(const value_type& response) noexcept;
    // `response` is about to leave an indexed set.
    void Discount(const value_type& response) noexcept;
    bool IndexHolds(const std::string& text) const;
    // The index built from scratch when the set is large enough, else none.
    void Reindex() noexcept {
        index_.reset();
        if (set_.size() >= kIndexFrom) Build();
    }
    void Build() noexcept;

    Set set_;
    std::unique_ptr<Index> index_;  // null, or exact for set_
};

template <class Fill>
void AllowedResponseSet::Refill(Fill&& fill) {
    index_.reset();
    Set spare;
    spare.swap(set_);
    auto add = [this, &spare](std::string_view response, std::string_view longName,
                              int32_t order) {
        if (spare.empty()) {
            set_.emplace_hint(set_.end(), std::string(response), std::string(longName), order);
            return;
        }
        node_type node = spare.extract(spare.begin());
        _AllowedResponse& r = node.value();
        r.Response = response;
        r.LongName = longName;
        r.Order = order;
        set_.insert(set_.end(), std::move(node));
    };
    fill(add);
    Reindex();
}

}  // namespace rec

// Stored like the std::set it wraps: a count, then the responses in Order.
template <>
struct bin::IsSet<rec::AllowedResponseSet> : std::true_type {};

// The set stays as cheap to move as the std::set it wraps: records holding it
// are moved without copying.
static_assert(std::is_nothrow_move_constructible_v<rec::AllowedResponseSet>);
static_assert(std::is_nothrow_move_assignable_v<rec::AllowedResponseSet>);
