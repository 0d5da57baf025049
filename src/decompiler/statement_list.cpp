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

void StatementList::Clear() {
    entries_.clear();
    states_.clear();
    statementIndices_.clear();
    inserted_.clear();
    // Clearing would wipe every bucket, and a table grown for one long function would make
    // every later function with an insertion pay for its size: it is dropped instead.
    if (!firstInserted_.empty()) decltype(firstInserted_)().swap(firstInserted_);
}

void StatementList::Append(text::Node* node) {
    // Entry numbers are 32 bits wide, and kNone is none of them.
    if (entries_.size() == kNone) throw std::bad_alloc();
    node->listEntry = static_cast<std::uint32_t>(entries_.size());
    entries_.push_back(node);
    states_.emplace_back();
    statementIndices_.push_back(static_cast<std::int32_t>(statementCounter));
}

bool StatementList::Remove(text::Node* node) {
    if (!IsListed(node)) return false;
    states_[node->listEntry].takenOut = true;
    return true;
}

bool StatementList::IsListed(const text::Node* node) const {
    if (node->listEntry >= entries_.size()) return false;
    return entries_[node->listEntry] == node && !states_[node->listEntry].takenOut;
}

bool StatementList::InsertBeforeIndex(text::Node* node, const text::Node* from, std::int32_t target) {
    if (from != nullptr && !IsListed(from)) return false;
    const auto start = statementIndices_.begin() + (from ? from->listEntry : 0);
    auto at = std::lower_bound(start, statementIndices_.end(), target);
    // Each entry and inserted node passed is translation work: a hostile function can make the
    // searches long.
    std::int64_t passed = 0;
    for (; at != statementIndices_.end(); ++at, ++passed) {
        const auto entry = static_cast<std::uint32_t>(at - statementIndices_.begin());
        EntryState& state = states_[entry];
        // Nodes inserted before `from` itself lie before the search's start.
        const bool chainSearched = from == nullptr || at != start;
        std::uint32_t noneInserted = kNone;
        std::uint32_t* link = state.hasInserted ? &firstInserted_[entry] : &noneInserted;
        for (; *link != kNone && (!chainSearched || inserted_[*link].statementIndex < target); ++passed)
            link = &inserted_[*link].next;
        if (*link == kNone && state.takenOut) continue;
        SpendTranslationWork(passed);
        // The link may lie in inserted_ itself, so it is set before that grows.
        const std::uint32_t next = *link;
        if (link == &noneInserted) {
            state.hasInserted = true;
            link = &firstInserted_[entry];
        }
        *link = static_cast<std::uint32_t>(inserted_.size());
        inserted_.push_back({node, next, target});
        node->listEntry = kNone;
        return true;
    }
    SpendTranslationWork(passed);
    return false;
}

std::span<text::Node*> StatementList::Take() {
    std::size_t count = inserted_.size();  // inserted nodes are never taken out
    for (const EntryState& state : states_) count += state.takenOut ? 0 : 1;
    const std::span<text::Node*> nodes = PoolNodeArray(count);
    auto out = nodes.begin();
    for (std::uint32_t entry = 0; entry < entries_.size(); ++entry) {
        const EntryState& state = states_[entry];
        if (state.hasInserted)
            for (std::uint32_t i = firstInserted_.at(entry); i != kNone; i = inserted_[i].next) *out++ = inserted_[i].node;
        if (!state.takenOut) *out++ = entries_[entry];
    }
    Clear();
    return nodes;
}

}  // namespace morlo::decompiler
