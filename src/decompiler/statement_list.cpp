#include "decompiler/statement_list.h"

#include <algorithm>

#include "decompiler/translation_context.h"

namespace morlo::decompiler {

void StatementList::Clear() {
    entries_.clear();
    inserted_.clear();
    if (!firstInserted_.empty()) firstInserted_.clear();  // clearing wipes every bucket, even when empty
    count_ = 0;
}

bool StatementList::InsertBeforeIndex(text::Node* node, const text::Node* from, std::int32_t target) {
    if (from != nullptr && !IsListed(from)) return false;
    const auto start = entries_.begin() + (from ? from->listEntry : 0);
    auto at = std::lower_bound(start, entries_.end(), target,
                               [](const Entry& e, std::int32_t t) { return e.Node()->statementIndex < t; });
    // Each entry and inserted node passed is translation work: a hostile function can make the
    // searches long.
    std::int64_t passed = 0;
    for (; at != entries_.end(); ++at, ++passed) {
        // Nodes inserted before `from` itself lie before the search's start.
        const bool chainSearched = from == nullptr || at != start;
        std::uint32_t noneInserted = kNone;
        std::uint32_t* link = at->HasInserted() ? &firstInserted_[static_cast<std::uint32_t>(at - entries_.begin())] : &noneInserted;
        for (; *link != kNone && (!chainSearched || inserted_[*link].node->statementIndex < target); ++passed)
            link = &inserted_[*link].next;
        if (*link == kNone && at->TakenOut()) continue;
        SpendTranslationWork(passed);
        // The link may lie in inserted_ itself, so it is set before that grows.
        const std::uint32_t next = *link;
        if (link == &noneInserted) {
            at->bits |= Entry::kHasInserted;
            link = &firstInserted_[static_cast<std::uint32_t>(at - entries_.begin())];
        }
        *link = static_cast<std::uint32_t>(inserted_.size());
        inserted_.push_back({node, next});
        node->listEntry = kNone;
        ++count_;
        return true;
    }
    SpendTranslationWork(passed);
    return false;
}

std::vector<text::Node*> StatementList::Take() {
    std::vector<text::Node*> nodes(count_);
    auto out = nodes.begin();
    for (std::uint32_t entry = 0; entry < entries_.size(); ++entry) {
        const Entry& e = entries_[entry];
        if (e.HasInserted())
            for (std::uint32_t i = firstInserted_.at(entry); i != kNone; i = inserted_[i].next) *out++ = inserted_[i].node;
        if (!e.TakenOut()) *out++ = e.Node();
    }
    Clear();
    return nodes;
}

}  // namespace morlo::decompiler
