#pragma once
// The nodes of statement trees and of definitions. Every layer makes them (the slot table,
// the translator) and the text layer prints them; callers tell a variable from an expression
// only by Precedence() == -1.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>

#include "image/records.h"

namespace morlo::text {

inline constexpr std::uint8_t kDeclaredMark = 'u';

class Node {
public:
    Node(std::int32_t statementIndex, std::uint8_t valueType)
        : statementIndex(statementIndex), valueType(valueType) {}
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // Writes "type name" and answers the slots the value occupies; only variables declare.
    virtual std::int32_t Declare();
    virtual void Print() = 0;
    virtual std::int32_t Precedence() const { return 0; }
    // Writes the indentation that begins this node's statement line.
    virtual void Indent();
    virtual bool EmitAsFrameHeader() { return false; }

    // Laid out to fill 16 bytes after the table pointer: every statement is made of nodes.
    std::int32_t statementIndex;
    // The node's entry in the statement list being built; that list keeps and checks it.
    std::uint32_t listEntry = UINT32_MAX;
    std::uint8_t valueType;
    std::uint8_t mark = kDeclaredMark;

protected:
    // A kind's own byte (an operator, a block flag) in room the base has left over, which keeps
    // the most common kinds 8 bytes smaller.
    std::uint8_t kindByte_ = 0;

private:
    friend class StatementMeasure;
    // What the statement size check learnt of this subtree (a depth of 0: nothing yet); the
    // printed text of a node that sits inside an expression does not change once translation is
    // over. Depth and size never exceed kMaxStatementDepth and kMaxStatementText, so they fit
    // in 40 bits: the depth in the low kMeasuredDepthBits, the size above it.
    static constexpr int kMeasuredDepthBits = 13;
    std::uint32_t MeasuredDepth() const { return measuredLow_ & ((1u << kMeasuredDepthBits) - 1); }
    std::uint64_t MeasuredSize() const {
        return ((std::uint64_t{measuredHigh_} << 32) | measuredLow_) >> kMeasuredDepthBits;
    }
    void SetMeasured(std::uint32_t depth, std::uint64_t size) {
        const std::uint64_t packed = (size << kMeasuredDepthBits) | depth;
        measuredLow_ = static_cast<std::uint32_t>(packed);
        measuredHigh_ = static_cast<std::uint8_t>(packed >> 32);
    }
    std::uint8_t measuredHigh_ = 0;
    std::uint32_t measuredLow_ = 0;

protected:
    // Nodes are never destroyed one by one (see node_pool), so every kind is trivially
    // destructible and none is deleted through this class.
    ~Node() = default;
};

// Its kind byte keeps what Print learnt of the name (see literal.cpp).
class VariableNode : public Node {
public:
    using Node::Node;
    std::int32_t Declare() override;
    // Declare, for a caller that has looked the name up already.
    std::int32_t DeclareAs(std::string_view name);
    void Print() override;
    std::int32_t Precedence() const override { return -1; }

    std::uint32_t slot = 0;
    std::int32_t nameOffset = 0;
};

class BinaryNode : public Node {
public:
    using Node::Node;
    void Print() override;
    std::int32_t Precedence() const override;
    std::uint8_t OpIndex() const { return kindByte_; }
    void SetOpIndex(std::uint8_t opIndex) { kindByte_ = opIndex; }

    Node* left = nullptr;
    Node* right = nullptr;
};

class IndexNode : public BinaryNode {
public:
    using BinaryNode::BinaryNode;
    void Print() override;
};

class NotNode : public Node {
public:
    using Node::Node;
    void Print() override;

    Node* operand = nullptr;
};

class CallNode : public Node {
public:
    using Node::Node;
    void Print() override;
    // Sets the count and takes room for that many arguments, all null, from the node pool: most
    // calls pass few of the eight a call may have. Every call makes one, so inline.
    inline void SetArgCount(std::uint8_t count);

    std::uint8_t argCount = 0;
    Node* callee = nullptr;
    Node** args = nullptr;
};

class ReturnNode : public Node {
public:
    using Node::Node;
    void Print() override;

    Node* value = nullptr;
};

class FrameNode : public Node {
public:
    using Node::Node;
    void Print() override;
    bool EmitAsFrameHeader() override;

    std::uint32_t frame = 0;          // the raw bits of a float
    std::uint32_t thinkFunction = 0;  // a function number that names a record
};

class NamedNode : public Node {
public:
    // Keeps the first kMaxText characters of the text.
    NamedNode(std::int32_t statementIndex, std::uint8_t valueType, std::string_view text);
    void Print() override;

    static constexpr std::size_t kMaxText = 20;

private:
    std::array<char, kMaxText> text_{};
    std::uint8_t length_ = 0;
};

class BlockOpenNode : public Node {
public:
    using Node::Node;
    void Print() override;
    bool IsWhile() const { return kindByte_ != 0; }
    void SetWhile(bool isWhile) { kindByte_ = isWhile; }

    Node* condition = nullptr;
};

class BlockCloseNode : public Node {
public:
    using Node::Node;
    void Print() override;
    void Indent() override;
    bool IsElse() const { return kindByte_ != 0; }
    void SetElse(bool isElse) { kindByte_ = isElse; }

    Node* condition = nullptr;
};

// The process-wide pool: nodes live until the pool is reset between runs. They are laid out
// one after another in large blocks, which are freed whole.
namespace node_pool {
// Every node is placed at a multiple of this.
inline constexpr std::size_t kAlignment = alignof(Node);
// The free part of the block being filled.
extern std::byte* next;
extern std::size_t room;
void* AllocateInNewBlock(std::size_t size);
// `size` is a multiple of kAlignment: a node, a call's arguments or a function's statements.
inline void* Allocate(std::size_t size) {
    if (size > room) return AllocateInNewBlock(size);
    void* node = next;
    next += size;
    room -= size;
    return node;
}
void Reset();
}  // namespace node_pool

void CallNode::SetArgCount(std::uint8_t count) {
    argCount = count;
    args = static_cast<Node**>(node_pool::Allocate(count * sizeof(Node*)));
    std::fill_n(args, count, nullptr);
}

template <class Kind, class... Args>
Kind* MakeNode(Args&&... args) {
    static_assert(std::is_trivially_destructible_v<Kind>, "the pool frees nodes without destroying them");
    static_assert(alignof(Kind) == node_pool::kAlignment && sizeof(Kind) % node_pool::kAlignment == 0);
    return new (node_pool::Allocate(sizeof(Kind))) Kind(std::forward<Args>(args)...);
}

}  // namespace morlo::text
