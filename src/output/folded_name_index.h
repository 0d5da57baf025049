#pragma once
// Entries keyed by a name with its case ignored, listed in the order of their folded names.
// Images may name thousands of files: hashing them on the way and sorting once at the end
// costs far less than a tree of strings.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "output/file_names.h"

namespace morlo::output {

template <class Entry>
class FoldedNameIndex {
public:
    // The position of the entry for `name`'s folded form; `added` tells whether it was made
    // now, from `name`.
    std::size_t FindOrAdd(std::string_view name, bool& added) {
        const auto [known, isNew] = positions_.try_emplace(FoldCase(name), entries_.size());
        added = isNew;
        if (isNew) entries_.emplace_back(&known->first, Entry{});
        return known->second;
    }
    Entry& operator[](std::size_t position) { return entries_[position].second; }

    // The entries in the order of their folded names; the index is left empty.
    std::vector<Entry> TakeInFoldedOrder() {
        // Names compare by their first bytes as one number, most of them once and for all.
        struct SortKey {
            std::uint64_t head;
            std::size_t position;
        };
        std::vector<SortKey> keys;
        keys.reserve(entries_.size());
        for (std::size_t position = 0; position < entries_.size(); ++position)
            keys.push_back({HeadOf(*entries_[position].first), position});
        std::sort(keys.begin(), keys.end(), [this](const SortKey& a, const SortKey& b) {
            if (a.head != b.head) return a.head < b.head;
            return *entries_[a.position].first < *entries_[b.position].first;
        });
        std::vector<Entry> ordered;
        ordered.reserve(entries_.size());
        for (const SortKey& key : keys) ordered.push_back(std::move(entries_[key.position].second));
        entries_.clear();
        positions_.clear();
        return ordered;
    }

private:
    // The first eight bytes, zero after the end, in the order strings compare: one number less
    // than another's comes first, equal ones are told apart by the whole names.
    static std::uint64_t HeadOf(const std::string& name) {
        std::uint64_t head = 0;
        for (std::size_t i = 0; i < sizeof head; ++i)
            head = (head << 8) | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0u);
        return head;
    }

    std::unordered_map<std::string, std::size_t> positions_;
    // The folded name (the key, which stays where it is) and the entry, in the order first met.
    std::vector<std::pair<const std::string*, Entry>> entries_;
};

}  // namespace morlo::output
