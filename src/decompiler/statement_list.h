#pragma once
// The statement list of the function being translated. Folding takes nodes out of the middle
// and a do-while inserts its opening before the loop's first statement, so the list keeps
// each node's position and leaves gaps that are squeezed out when the function is done.
// Nodes stand in it in order of their statement index, which makes the loop-start search a
// binary search.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "text/node.h"

namespace morlo::decompiler {

class StatementList {
public:
    void Clear();
    void Append(text::Node* node);
    // Takes the node out of the list if it stands in it; answers whether it did.
    bool Remove(text::Node* node);
    // Inserts before the first node at or after `from`'s position whose statement index is
    // `target` or more (from the start when `from` is null); false when there is none.
    bool InsertBeforeIndex(text::Node* node, const text::Node* from, std::int32_t target);
    // The nodes in order; the list is empty afterwards.
    std::vector<text::Node*> Take();

private:
    struct Entry {
        text::Node* node;  // null once taken out
        std::int32_t statementIndex;
    };
    std::vector<Entry> entries_;
    std::unordered_map<const text::Node*, std::size_t> positions_;
};

}  // namespace morlo::decompiler
