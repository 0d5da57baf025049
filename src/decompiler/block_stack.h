#pragma once
// Rebuilds if, else, while and do-while blocks from the jumps of one function.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "decompiler/translation_context.h"
#include "text/node.h"

namespace morlo::decompiler {

class BlockStack {
public:
    void Reset();
    bool AnyOpen() const { return !open_.empty(); }
    // Opcodes 49, 50 and 61 of the statement being translated.
    void JumpIfTrue();
    void JumpIfFalse();
    void Jump();
    // Closes the blocks that end at the current statement counter.
    void CloseEnded();

private:
    struct Entry {
        std::int64_t endStatement;
        std::int64_t openStatement;
        text::BlockOpenNode* openNode;
    };
    // More open blocks than this stop the run.
    static constexpr std::size_t kMostOpen = 1023;

    void OpenBlock(text::Node* condition);
    void DoWhile(std::int64_t target);
    void AppendClose(bool isElse, text::Node* condition);
    void CloseInnermost();
    Entry& Innermost() { return open_.back(); }

    std::vector<Entry> open_;  // innermost last
};

extern BlockStack blockStack;

}  // namespace morlo::decompiler
