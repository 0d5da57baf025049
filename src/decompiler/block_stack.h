#pragma once
// Rebuilds if, else, while and do-while blocks from the jumps of one function.

#include <array>
#include <cstdint>

#include "decompiler/translation_context.h"
#include "text/node.h"

namespace morlo::decompiler {

class BlockStack {
public:
    BlockStack() = default;
    BlockStack(const BlockStack&) = delete;  // it points into itself
    BlockStack& operator=(const BlockStack&) = delete;
    void Reset();
    bool AnyOpen() const { return innermost_ != entries_.data(); }
    // Opcodes 49, 50 and 61 of the statement being translated.
    void JumpIfTrue();
    void JumpIfFalse();
    void Jump();
    // Closes the blocks that end at the current statement counter.
    void CloseEnded();

private:
    struct Entry {
        std::int64_t endStatement;
        text::BlockOpenNode* openNode;
    };
    static constexpr int kCapacity = 1024;

    void OpenBlock(text::Node* condition);
    void DoWhile(std::int64_t target);
    void AppendClose(bool isElse, text::Node* condition);
    void CloseInnermost();
    Entry& Innermost() { return *innermost_; }

    // The sentinel below the blocks, then the open blocks; innermost_ points at the last of
    // them.
    std::array<Entry, kCapacity> entries_{};
    Entry* innermost_ = entries_.data();
};

extern BlockStack blockStack;

}  // namespace morlo::decompiler
