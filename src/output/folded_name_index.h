#pragma once
// Entries keyed by a name with its case ignored, listed in the order of their folded names.
// Images may name thousands of files: hashing them on the way and sorting once at the end
// costs far less than a tree of strings.

#include <algorithm>
#include <cstddef>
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

    // Leaves the index empty.
    std::vector<Entry> TakeInFoldedOrder() {
        std::sort(entries_.begin(), entries_.end(),
                  [](const auto& a, const auto& b) { return *a.first < *b.first; });
        std::vector<Entry> ordered;
        ordered.reserve(entries_.size());
        for (auto& [folded, entry] : entries_) ordered.push_back(std::move(entry));
        entries_.clear();
        positions_.clear();
        return ordered;
    }

private:
    std::unordered_map<std::string, std::size_t> positions_;
    // The folded name (the key, which stays where it is) and the entry, in the order first met.
    std::vector<std::pair<const std::string*, Entry>> entries_;
};

}  // namespace morlo::output
