#include "decompiler/statement_list.h"

#include <algorithm>

namespace morlo::decompiler {

void StatementList::Clear() {
    entries_.clear();
    positions_.clear();
}

void StatementList::Append(text::Node* node) {
    positions_[node] = entries_.size();
    entries_.push_back({node, node->statementIndex});
}

bool StatementList::Remove(text::Node* node) {
    auto found = positions_.find(node);
    if (found == positions_.end()) return false;
    entries_[found->second].node = nullptr;
    positions_.erase(found);
    return true;
}

bool StatementList::InsertBeforeIndex(text::Node* node, const text::Node* from, std::int32_t target) {
    std::size_t start = from ? positions_.at(from) : 0;
    auto bound = std::lower_bound(entries_.begin() + static_cast<std::ptrdiff_t>(start), entries_.end(),
                                  target, [](const Entry& e, std::int32_t t) { return e.statementIndex < t; });
    std::size_t at = static_cast<std::size_t>(bound - entries_.begin());
    while (at < entries_.size() && entries_[at].node == nullptr) ++at;
    if (at == entries_.size()) return false;
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(at), {node, node->statementIndex});
    for (std::size_t i = at; i < entries_.size(); ++i)
        if (entries_[i].node) positions_[entries_[i].node] = i;
    return true;
}

std::vector<text::Node*> StatementList::Take() {
    std::vector<text::Node*> nodes;
    nodes.reserve(positions_.size());
    for (const Entry& e : entries_)
        if (e.node) nodes.push_back(e.node);
    Clear();
    return nodes;
}

}  // namespace morlo::decompiler
