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

}  // namespace

void StatementList::Grow() {
    // Entry numbers are 32 bits wide, and kNone is none of them.
    constexpr std::size_t kMostEntries = kNone;
    constexpr std::size_t kFirstCapacity = 256;
    if (capacity_ == kMostEntries) throw std::bad_alloc();
    const std::size_t capacity = std::min(kMostEntries, std::max(kFirstCapacity, 2 * std::size_t{capacity_}));
    auto storage = std::make_unique_for_overwrite<Entry[]>(capacity);
    std::copy_n(entries_, size_, storage.get());
    storage_ = std::move(storage);
    entries_ = storage_.get();
    capacity_ = static_cast<std::uint32_t>(capacity);
}

bool StatementList::InsertBeforeIndex(text::Node* node, const text::Node* from, std::int32_t target) {
    if (from != nullptr && !IsListed(from)) return false;
    Entry* const start = entries_ + (from ? from->listEntry : 0);
    Entry* const end = entries_ + size_;
    Entry* at = std::lower_bound(start, end, target,
                                 [](const Entry& e, std::int32_t t) { return e.Node()->statementIndex < t; });
    // Each entry and inserted node passed is translation work: a hostile function can make the
    // searches long.
    std::int64_t passed = 0;
    for (; at != end; ++at, ++passed) {
        // Nodes inserted before `from` itself lie before the search's start.
        const bool chainSearched = from == nullptr || at != start;
        std::uint32_t noneInserted = kNone;
        std::uint32_t* link = at->HasInserted() ? &firstInserted_[static_cast<std::uint32_t>(at - entries_)] : &noneInserted;
        for (; *link != kNone && (!chainSearched || inserted_[*link].node->statementIndex < target); ++passed)
            link = &inserted_[*link].next;
        if (*link == kNone && at->TakenOut()) continue;
        SpendTranslationWork(passed);
        // The link may lie in inserted_ itself, so it is set before that grows.
        const std::uint32_t next = *link;
        if (link == &noneInserted) {
            at->bits |= Entry::kHasInserted;
            link = &firstInserted_[static_cast<std::uint32_t>(at - entries_)];
        }
        *link = static_cast<std::uint32_t>(inserted_.size());
        inserted_.push_back({node, next});
        node->listEntry = kNone;
        return true;
    }
    SpendTranslationWork(passed);
    return false;
}

std::span<text::Node*> StatementList::Take() {
    if (!inserted_.empty()) return TakeWithInserted();
    // Squeezes out the gaps in place, then hands the nodes over in one piece.
    std::uint32_t kept = 0;
    for (std::uint32_t entry = 0; entry < size_; ++entry) {
        const Entry e = entries_[entry];
        entries_[kept] = e;
        kept += e.TakenOut() ? 0 : 1;
    }
    const std::span<text::Node*> nodes = PoolNodeArray(kept);
    for (std::uint32_t i = 0; i < kept; ++i) nodes[i] = entries_[i].Node();
    Clear();
    return nodes;
}

std::span<text::Node*> StatementList::TakeWithInserted() {
    std::size_t count = inserted_.size();  // inserted nodes are never taken out
    for (std::uint32_t entry = 0; entry < size_; ++entry) count += entries_[entry].TakenOut() ? 0 : 1;
    const std::span<text::Node*> nodes = PoolNodeArray(count);
    auto out = nodes.begin();
    for (std::uint32_t entry = 0; entry < size_; ++entry) {
        const Entry& e = entries_[entry];
        if (e.HasInserted())
            for (std::uint32_t i = firstInserted_.at(entry); i != kNone; i = inserted_[i].next) *out++ = inserted_[i].node;
        if (!e.TakenOut()) *out++ = e.Node();
    }
    Clear();
    return nodes;
}

}  // namespace morlo::decompiler
