#pragma once
// The statement list of the function being translated. Folding takes nodes out of the middle
// and a do-while inserts its opening before the loop's first statement; neither moves anything.
// Each node knows its entry, so taking it out leaves a gap that is squeezed out when the
// function is done, and an inserted opening hangs on the entry it stands before. Nodes stand in
// the list in order of their statement index, which makes the loop-start search a binary search.

#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "text/node.h"

namespace morlo::decompiler {

class StatementList {
public:
    // Done for every function, so inline.
    void Clear() {
        size_ = 0;
        inserted_.clear();
        // Clearing would wipe every bucket, and a table grown for one long function would make
        // every later function with an insertion pay for its size: it is dropped instead.
        if (!firstInserted_.empty()) decltype(firstInserted_)().swap(firstInserted_);
    }
    // Every statement appends or removes a node or two, so these are inline.
    void Append(text::Node* node) {
        if (size_ == capacity_) Grow();
        node->listEntry = size_;
        entries_[size_++] = {reinterpret_cast<std::uintptr_t>(node)};
    }
    // Takes the node out of the list if it stands in it; answers whether it did.
    bool Remove(text::Node* node) {
        if (!IsListed(node)) return false;
        entries_[node->listEntry].bits |= Entry::kTakenOut;
        return true;
    }
    // Inserts before the first node at or after `from`'s position whose statement index is
    // `target` or more (from the start when `from` is null); false when there is none.
    bool InsertBeforeIndex(text::Node* node, const text::Node* from, std::int32_t target);
    // The nodes in order, in the node pool; the list is empty afterwards.
    std::span<text::Node*> Take();

private:
    static constexpr std::uint32_t kNone = UINT32_MAX;
    // A node pointer in 8 bytes, since a long function has an entry per statement: nodes are
    // aligned, which leaves the low bits for the entry's state. A node taken out stays in its
    // entry, so that the statement-index search still reads it.
    struct Entry {
        static constexpr std::uintptr_t kTakenOut = 1;
        static constexpr std::uintptr_t kHasInserted = 2;  // see firstInserted_
        std::uintptr_t bits;
        text::Node* Node() const { return reinterpret_cast<text::Node*>(bits & ~(kTakenOut | kHasInserted)); }
        bool TakenOut() const { return (bits & kTakenOut) != 0; }
        bool HasInserted() const { return (bits & kHasInserted) != 0; }
    };
    static_assert(alignof(text::Node) > (Entry::kTakenOut | Entry::kHasInserted));
    struct Inserted {
        text::Node* node;
        std::uint32_t next;
    };

    // Whether the node is appended to this list and still in it; an entry number left from an
    // earlier function's list names another node here, or none.
    bool IsListed(const text::Node* node) const {
        if (node->listEntry >= size_) return false;
        const Entry& entry = entries_[node->listEntry];
        return entry.Node() == node && !entry.TakenOut();
    }
    // Doubles the room for entries; kept out of Append, which every statement makes.
    [[gnu::noinline]] void Grow();
    std::span<text::Node*> TakeWithInserted();

    // The entries live in storage_, which is kept from one function to the next; entries_ is
    // its start, and capacity_ its length.
    std::unique_ptr<Entry[]> storage_;
    Entry* entries_ = nullptr;
    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = 0;
    std::vector<Inserted> inserted_;
    // The chain of nodes inserted before an entry, for the few entries that have one.
    std::unordered_map<std::uint32_t, std::uint32_t> firstInserted_;
};

}  // namespace morlo::decompiler
