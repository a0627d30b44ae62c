/*
 * Keeps an object's members in a vector and, from 16 members on, a hash table from each key to its
 * position in that vector. Lookups by key go through position(), which asks the table when it is
 * filled and otherwise walks the vector. A new member is added by append(), after position() has
 * found no such key, and append() extends both structures; erasing, or constructing from a range,
 * builds the table again with reindex(). The two must change together, since a stale position
 * would hand back the wrong member.
 */
#pragma once

#include <nlohmann/ordered_map.hpp>

#include <compare>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace json::detail {

// The members of a JSON object in the order they came, as nlohmann's ordered_map keeps them
// (same results for duplicates and erase), with two changes for large objects: a key finds its
// member through a hash index once the object has more than a few members, not by a search
// through all of them, and growing the storage moves the members instead of copying each
// value's whole tree.
template <class Key, class T, class IgnoredLess = std::less<Key>,
          class Allocator = std::allocator<std::pair<const Key, T>>>
class IndexedObjectMap : private std::vector<std::pair<const Key, T>, Allocator> {
public:
    using Container = std::vector<std::pair<const Key, T>, Allocator>;
    using key_type = Key;
    using mapped_type = T;
    using value_type = typename Container::value_type;
    using size_type = typename Container::size_type;
    using difference_type = typename Container::difference_type;
    using allocator_type = typename Container::allocator_type;
    using reference = typename Container::reference;
    using const_reference = typename Container::const_reference;
    using pointer = typename Container::pointer;
    using const_pointer = typename Container::const_pointer;
    using iterator = typename Container::iterator;
    using const_iterator = typename Container::const_iterator;
    using reverse_iterator = typename Container::reverse_iterator;
    using const_reverse_iterator = typename Container::const_reverse_iterator;
    using key_compare = std::equal_to<>;

    // Below this many members a search is as quick as the index and costs no memory.
    static constexpr size_type kIndexFrom = 16;

    IndexedObjectMap() noexcept(noexcept(Container())) = default;
    explicit IndexedObjectMap(const Allocator& alloc) noexcept(noexcept(Container(alloc)))
        : Container(alloc) {}
    // Takes the range as it stands: a repeated key stays as a second member, which lookups by key
    // do not reach while the first is there. Inserting a range skips such repeats instead.
    template <class It>
    IndexedObjectMap(It first, It last, const Allocator& alloc = Allocator())
        : Container(first, last, alloc) {
        reindex();
    }
    IndexedObjectMap(std::initializer_list<value_type> init, const Allocator& alloc = Allocator())
        : Container(init, alloc) {
        reindex();
    }

    using Container::begin;
    using Container::cbegin;
    using Container::cend;
    using Container::crbegin;
    using Container::crend;
    using Container::empty;
    using Container::end;
    using Container::get_allocator;
    using Container::max_size;
    using Container::rbegin;
    using Container::rend;
    using Container::size;
    // nlohmann recognises an order-keeping object by its capacity().
    using Container::back;
    using Container::capacity;
    using Container::front;

    // Both go together; positions left in the index would point past the end of the emptied
    // vector.
    void clear() noexcept {
        Container::clear();
        index_.clear();
    }

    // A key already there wins: its value stays, `t` is not moved from, and the flag is false. A
    // new key goes to the end, which may replace the storage, so iterators and references taken
    // before must not be used after a true.
    std::pair<iterator, bool> emplace(const key_type& key, T&& t) {
        if (const auto at = position(key); at != npos)
            return {begin() + difference_type(at), false};
        append(key, std::move(t));
        return {std::prev(end()), true};
    }

    // Serves other forms of key, such as a string_view for a string key; a Key is made only when
    // the member is really added.
    template <class KeyType,
              nlohmann::detail::enable_if_t<
                  nlohmann::detail::is_usable_as_key_type<key_compare, key_type, KeyType>::value,
                  int> = 0>
    std::pair<iterator, bool> emplace(KeyType&& key, T&& t) {
        if (const auto at = position(key); at != npos)
            return {begin() + difference_type(at), false};
        append(std::forward<KeyType>(key), std::move(t));
        return {std::prev(end()), true};
    }

    // A missing key is added at the end with a default value. T{} is made on every call, found or
    // not, and the reference lasts only until the storage grows or members are erased.
    T& operator[](const key_type& key) { return emplace(key, T{}).first->second; }
    template <class KeyType,
              nlohmann::detail::enable_if_t<
                  nlohmann::detail::is_usable_as_key_type<key_compare, key_type, KeyType>::value,
                  int> = 0>
    T& operator[](KeyType&& key) {
        return emplace(std::forward<KeyType>(key), T{}).first->second;
    }
    // A const object cannot gain a member, so a missing key raises out_of_range here instead of
    // being added.
    const T& operator[](const key_type& key) const { return at(key); }
    template <class KeyType,
              nlohmann::detail::enable_if_t<
                  nlohmann::detail::is_usable_as_key_type<key_compare, key_type, KeyType>::value,
                  int> = 0>
    const T& operator[](KeyType&& key) const {
        return at(std::forward<KeyType>(key));
    }

    T& at(const key_type& key) { return member(existing(key)).second; }
    const T& at(const key_type& key) const { return member(existing(key)).second; }
    template <class KeyType,
              nlohmann::detail::enable_if_t<
                  nlohmann::detail::is_usable_as_key_type<key_compare, key_type, KeyType>::value,
                  int> = 0>
    T& at(KeyType&& key) {
        return member(existing(key)).second;
    }
    template <class KeyType,
              nlohmann::detail::enable_if_t<
                  nlohmann::detail::is_usable_as_key_type<key_compare, key_type, KeyType>::value,
                  int> = 0>
    const T& at(KeyType&& key) const {
        return member(existing(key)).second;
    }

    iterator find(const key_type& key) { return at_position(position(key)); }
    const_iterator find(const key_type& key) const { return at_position(position(key)); }
    template <class KeyType,
              nlohmann::detail::enable_if_t<
                  nlohmann::detail::is_usable_as_key_type<key_compare, key_type, KeyType>::value,
                  int> = 0>
    iterator find(KeyType&& key) {
        return at_position(position(key));
    }
    template <class KeyType,
              nlohmann::detail::enable_if_t<
                  nlohmann::detail::is_usable_as_key_type<key_compare, key_type, KeyType>::value,
                  int> = 0>
    const_iterator find(KeyType&& key) const {
        return at_position(position(key));
    }

    // Gives 0 or 1, even when a constructor kept the same key twice.
    size_type count(const key_type& key) const { return position(key) == npos ? 0 : 1; }
    template <class KeyType,
              nlohmann::detail::enable_if_t<
                  nlohmann::detail::is_usable_as_key_type<key_compare, key_type, KeyType>::value,
                  int> = 0>
    size_type count(KeyType&& key) const {
        return position(key) == npos ? 0 : 1;
    }

    // Removes only the first member of that key; a repeat kept by a constructor then becomes the
    // one that lookups find.
    size_type erase(const key_type& key) { return eraseAt(position(key)); }
    template <class KeyType,
              nlohmann::detail::enable_if_t<
                  nlohmann::detail::is_usable_as_key_type<key_compare, key_type, KeyType>::value,
                  int> = 0>
    size_type erase(KeyType&& key) {
        return eraseAt(position(key));
    }
    // `pos` must point at a member, not at end(), because the range is closed with the place after
    // it.
    iterator erase(iterator pos) { return erase(pos, std::next(pos)); }
    // Closes the gap by moving later members down, then cuts the tail. With five members and a
    // range over positions 1 and 2, `affected` is 2 and `offset` is 1: members 3 and 4 are made
    // again at 1 and 2, and the last two places are dropped, leaving three. A range that reaches
    // end() moves nothing and is only cut.
    iterator erase(iterator first, iterator last) {
        if (first == last)
            return first;
        const auto affected = std::distance(first, last);
        const auto offset = std::distance(begin(), first);
        // The key is const, so members move down by being made again in place, as in
        // ordered_map.
        for (auto it = first; std::next(it, affected) != end(); ++it) {
            it->~value_type();
            new (&*it) value_type{std::move(*std::next(it, affected))};
        }
        Container::resize(size() - size_type(affected));
        // Members after the gap have new positions, and a repeated key may now have another first
        // member, so the whole index is built again. On a large object each erase therefore costs
        // a pass over all members.
        reindex();
        return begin() + offset;
    }

    // The key is const inside the pair and is copied; the value is moved out only when the key is
    // new.
    std::pair<iterator, bool> insert(value_type&& value) {
        return emplace(value.first, std::move(value.second));
    }
    // Searches before copying, so a key already there costs no copy of the value's tree.
    std::pair<iterator, bool> insert(const value_type& value) {
        if (const auto at = position(value.first); at != npos)
            return {begin() + difference_type(at), false};
        append(value.first, T(value.second));
        return {std::prev(end()), true};
    }
    // The category test keeps arguments that are not iterators out of this overload. Members go in
    // one at a time, so a key met again keeps its first value.
    template <
        typename InputIt,
        typename = std::enable_if_t<std::is_convertible_v<
            typename std::iterator_traits<InputIt>::iterator_category, std::input_iterator_tag>>>
    void insert(InputIt first, InputIt last) {
        for (auto it = first; it != last; ++it)
            insert(*it);
    }

    // Order counts: the same members in another order are not equal. The index takes no part,
    // being derived from the members.
    friend bool operator==(const IndexedObjectMap& a, const IndexedObjectMap& b) {
        return a.members() == b.members();
    }
    friend bool operator<(const IndexedObjectMap& a, const IndexedObjectMap& b) {
        return a.members() < b.members();
    }
#if defined(__cpp_lib_three_way_comparison) && __cpp_lib_three_way_comparison >= 201907L
    friend auto operator<=>(const IndexedObjectMap& a, const IndexedObjectMap& b) {
        return a.members() <=> b.members();
    }
#endif

private:
    // Stands for "no such member": the largest size_type, which no position reaches.
    static constexpr size_type npos = size_type(-1);

    // is_transparent, together with the equal_to<> of index_, lets find() take a string_view
    // without making a Key for it.
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const noexcept {
            return std::hash<std::string_view>{}(key);
        }
    };

    const Container& members() const {
        return *this;
    }

    iterator at_position(size_type at) {
        return at == npos ? end() : begin() + difference_type(at);
    }
    const_iterator at_position(size_type at) const {
        return at == npos ? end() : begin() + difference_type(at);
    }
    // No range check: the position must come from existing() or from a loop bounded by size().
    value_type& member(size_type at) {
        return Container::operator[](at);
    }
    const value_type& member(size_type at) const {
        return Container::operator[](at);
    }
    template <class KeyType> size_type existing(const KeyType& key) const {
        const auto at = position(key);
        if (at == npos)
            throw std::out_of_range("key not found");
        return at;
    }

    // The first member of that key, as a search from the front finds it.
    template <class KeyType> size_type position(const KeyType& key) const {
        // A key that does not convert to a string_view cannot be hashed here and takes the walk
        // below, whatever the size.
        if constexpr (std::is_convertible_v<const KeyType&, std::string_view>) {
            // A filled index knows every key, so a miss in it is final and needs no walk.
            if (!index_.empty()) {
                const auto hit = index_.find(std::string_view(key));
                return hit == index_.end() ? npos : hit->second;
            }
        }
        for (size_type at = 0; at < size(); ++at) {
            if (key_compare{}(member(at).first, key))
                return at;
        }
        return npos;
    }

    // The caller must already have found the key missing, as nothing here looks for it. Capacity
    // doubles from 1, so one-by-one additions replace the storage at sizes 0, 1, 2, 4, 8 and so
    // on.
    template <class K> void append(K&& key, T&& t) {
        if (size() == capacity()) {
            // vector would copy the members (a const key makes their move throwing), and each
            // copy is the value's whole tree; made again one by one they move. The new member
            // is made first: its key or value may lie inside the members that move.
            value_type fresh(std::forward<K>(key), std::move(t));
            Container larger(get_allocator());
            larger.reserve(capacity() == 0 ? 1 : capacity() * 2);
            for (auto& member : *this)
                larger.emplace_back(std::move(member));
            larger.emplace_back(std::move(fresh));
            // The old storage, its values moved out, is now in `larger` and is freed when this
            // block ends.
            Container::swap(larger);
        } else {
            // There is room, so no member moves and a key that lies inside the object stays
            // readable.
            Container::emplace_back(std::forward<K>(key), std::move(t));
        }
        // The 16th member finds the index empty and makes reindex() enter all 16; the 17th finds
        // it filled and adds just its own position, 16. The key is read from back() because the
        // argument may have been moved from.
        if (!index_.empty())
            index_.emplace(back().first, size() - 1);
        else if (size() >= kIndexFrom)
            reindex();
    }

    size_type eraseAt(size_type at) {
        if (at == npos)
            return 0;
        erase(begin() + difference_type(at));
        return 1;
    }

    // Below 16 members the index is left empty, which is what sends position() to its walk; this
    // also drops it when an erase makes the object small again.
    void reindex() {
        index_.clear();
        if (size() < kIndexFrom)
            return;
        index_.reserve(size());
        for (size_type at = 0; at < size(); ++at)
            index_.emplace(member(at).first, at); // a later duplicate keeps the first
    }

    // Holds its own copies of the keys, and positions instead of pointers, so growth does not make
    // it stale and a copied object can use the copied index as it is.
    std::unordered_map<Key, size_type, Hash, std::equal_to<>> index_;
};

} // namespace json::detail
