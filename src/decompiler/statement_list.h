#pragma once
// The statement list of the function being translated. Folding takes nodes out of the middle
// and a do-while inserts its opening before the loop's first statement; neither moves anything.
// Each node knows its entry, so taking it out leaves a gap that is squeezed out when the
// function is done, and an inserted opening hangs on the entry it stands before. Nodes stand in
// the list in order of their statement index, which makes the loop-start search a binary search.
// A node's statement index is the statement it was appended at, or the inserted opening's target.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "text/node.h"

namespace morlo::decompiler {

class StatementList {
public:
    void Clear();
    // Makes room for at least `capacity` entries; the room is kept from one function to the next.
    void Reserve(std::size_t capacity);
    // Appends a node made by the statement being translated.
    void Append(text::Node* node);
    // Takes the node out of the list if it stands in it; answers whether it did. Defined here
    // with IsListed, as every operand is taken out (see SlotEntry).
    bool Remove(text::Node* node) {
        if (!IsListed(node)) return false;
        entries_[node->listEntry] = nullptr;
        --nodeCount_;
        return true;
    }
    // Inserts the node, as standing at statement index `target`, before the first node at or
    // after `from`'s position whose statement index is `target` or more (from the start when
    // `from` is null); false when there is none.
    bool InsertBeforeIndex(text::Node* node, const text::Node* from, std::int32_t target);
    // The nodes in order, in the node pool; the list is empty afterwards.
    std::span<text::Node*> Take();

private:
    static constexpr std::uint32_t kNone = UINT32_MAX;
    struct Inserted {
        text::Node* node;
        std::uint32_t next;
        std::int32_t statementIndex;
    };

    // Whether the node is appended to this list and still in it; an entry number left from an
    // earlier function's list names another node here, or none.
    bool IsListed(const text::Node* node) const {
        return node->listEntry < count_ && entries_[node->listEntry] == node;
    }
    void Grow();

    // The entries in use, below count_, in arrays of one capacity that grow together and are
    // kept from one function to the next: one room check an append instead of one a vector
    // (functions x100: 944 to 903 M instructions). A node taken out leaves null in its entry; its
    // statement index stays for the search.
    std::uint32_t count_ = 0;
    std::size_t nodeCount_ = 0;  // the nodes Take answers: entries not taken out, and inserted nodes
    std::size_t capacity_ = 0;
    std::unique_ptr<text::Node*[]> entries_;
    std::unique_ptr<std::int32_t[]> statementIndices_;
    // Where the chain of nodes inserted before each entry starts in inserted_, or kNone.
    std::unique_ptr<std::uint32_t[]> firstInserted_;
    std::vector<Inserted> inserted_;
};

}  // namespace morlo::decompiler
