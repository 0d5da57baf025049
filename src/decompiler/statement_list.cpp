#include "decompiler/statement_list.h"

#include <algorithm>
#include <new>

#include "decompiler/translation_context.h"

namespace morlo::decompiler {
namespace {

std::span<text::Node*> PoolNodeArray(std::size_t count) {
    static_assert(sizeof(text::Node*) % text::node_pool::kAlignment == 0);
    return {static_cast<text::Node**>(text::node_pool::Allocate(count * sizeof(text::Node*))), count};
}

// The part past `used` is left untouched, so that room a function never fills takes no memory.
template <class T>
void GrowArray(std::unique_ptr<T[]>& array, std::size_t used, std::size_t capacity) {
    auto grown = std::make_unique_for_overwrite<T[]>(capacity);
    std::copy_n(array.get(), used, grown.get());
    array = std::move(grown);
}

}  // namespace

void StatementList::Clear() {
    count_ = 0;
    nodeCount_ = 0;
    inserted_.clear();
}

void StatementList::Reserve(std::size_t capacity) {
    // Entry numbers are 32 bits wide, and kNone is none of them.
    capacity = std::min<std::size_t>(capacity, kNone);
    if (capacity <= capacity_) return;
    capacity_ = capacity;
    GrowArray(entries_, count_, capacity_);
    GrowArray(statementIndices_, count_, capacity_);
    GrowArray(firstInserted_, count_, capacity_);
}

void StatementList::Grow() {
    if (count_ == kNone) throw std::bad_alloc();
    Reserve(std::max<std::size_t>(64, 2 * capacity_));
}

void StatementList::Append(text::Node* node) {
    if (count_ == capacity_) Grow();
    node->listEntry = count_;
    entries_[count_] = node;
    statementIndices_[count_] = static_cast<std::int32_t>(statementCounter);
    firstInserted_[count_] = kNone;
    ++count_;
    ++nodeCount_;
}

bool StatementList::InsertBeforeIndex(text::Node* node, const text::Node* from, std::int32_t target) {
    if (from != nullptr && !IsListed(from)) return false;
    std::int32_t* const start = statementIndices_.get() + (from ? from->listEntry : 0);
    std::int32_t* const end = statementIndices_.get() + count_;
    std::int32_t* at = std::lower_bound(start, end, target);
    // Each entry and inserted node passed is translation work: a hostile function can make the
    // searches long.
    std::int64_t passed = 0;
    for (; at != end; ++at, ++passed) {
        const auto entry = static_cast<std::uint32_t>(at - statementIndices_.get());
        // Nodes inserted before `from` itself lie before the search's start.
        const bool chainSearched = from == nullptr || at != start;
        std::uint32_t* link = &firstInserted_[entry];
        for (; *link != kNone && (!chainSearched || inserted_[*link].statementIndex < target); ++passed)
            link = &inserted_[*link].next;
        if (*link == kNone && entries_[entry] == nullptr) continue;
        SpendTranslationWork(passed);
        // The link may lie in inserted_ itself, so it is set before that grows.
        const std::uint32_t next = *link;
        *link = static_cast<std::uint32_t>(inserted_.size());
        inserted_.push_back({node, next, target});
        ++nodeCount_;
        node->listEntry = kNone;
        return true;
    }
    SpendTranslationWork(passed);
    return false;
}

std::span<text::Node*> StatementList::Take() {
    const std::span<text::Node*> nodes = PoolNodeArray(nodeCount_);
    auto out = nodes.begin();
    for (std::uint32_t entry = 0; entry < count_; ++entry) {
        for (std::uint32_t i = firstInserted_[entry]; i != kNone; i = inserted_[i].next) *out++ = inserted_[i].node;
        if (entries_[entry] != nullptr) *out++ = entries_[entry];
    }
    Clear();
    return nodes;
}

}  // namespace morlo::decompiler
