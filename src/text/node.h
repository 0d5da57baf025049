#pragma once
// The nodes of statement trees and of definitions. Every layer makes them (the slot table,
// the translator) and the text layer prints them; callers tell a variable from an expression
// only by Precedence() == -1.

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
    explicit Node(std::uint8_t valueType) : valueType(valueType) {}
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    // Writes "type name" and answers the slots the value occupies; only variables declare.
    virtual std::int32_t Declare();
    virtual void Print() = 0;
    virtual std::int32_t Precedence() const { return 0; }
    // Writes the indentation that begins this node's statement line.
    virtual void Indent();
    virtual bool EmitAsFrameHeader() { return false; }

    // The statement index a node stands at is kept by the statement list, not here: without it a
    // binary node takes 32 bytes instead of 40 (functions x100: 23.7k to 20.3k page faults).
    // The node's entry in the statement list being built; that list keeps and checks it.
    std::uint32_t listEntry = UINT32_MAX;
    std::uint8_t valueType;
    std::uint8_t mark = kDeclaredMark;

protected:
    // Nodes are never destroyed one by one (see node_pool), so every kind is trivially
    // destructible and none is deleted through this class.
    ~Node() = default;
};

class VariableNode : public Node {
public:
    using Node::Node;
    std::int32_t Declare() override;
    // Declare, for a caller that has looked the name up already.
    std::int32_t DeclareAs(std::string_view name);
    void Print() override;
    std::int32_t Precedence() const override { return -1; }
    // Sets nameOffset. A name in the string section never changes, so what it prints as is
    // settled once, at the first print: looked up and compared at every print it was about 12%
    // of a run of many functions, and settled for every definition, printed or not, 7% more
    // instructions on definitions x100. Any other name is looked up at each print.
    void SetName(std::int32_t offset);

    // What the name prints as; first, in the room the base leaves.
    enum class PrintedAs : std::uint8_t { kLookedUp, kUnsettled, kName, kConstant, kZero, kOne };
    PrintedAs printedAs = PrintedAs::kLookedUp;
    std::uint32_t slot = 0;
    std::int32_t nameOffset = 0;
    std::uint32_t nameLength = 0;  // of a name printed as kName

private:
    void SettlePrintedAs();
};

class BinaryNode : public Node {
public:
    using Node::Node;
    void Print() override;
    std::int32_t Precedence() const override;
    std::uint8_t opIndex = 0;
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
    // calls pass few of the eight a call may have.
    void SetArgCount(std::uint8_t count);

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
    NamedNode(std::uint8_t valueType, std::string_view text);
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
    bool isWhile = false;
    Node* condition = nullptr;
};

class BlockCloseNode : public Node {
public:
    explicit BlockCloseNode(std::uint8_t valueType, bool isElse = false) : Node(valueType), isElse(isElse) {}
    void Print() override;
    void Indent() override;
    bool isElse;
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

template <class Kind, class... Args>
Kind* MakeNode(Args&&... args) {
    static_assert(std::is_trivially_destructible_v<Kind>, "the pool frees nodes without destroying them");
    static_assert(alignof(Kind) == node_pool::kAlignment && sizeof(Kind) % node_pool::kAlignment == 0);
    return new (node_pool::Allocate(sizeof(Kind))) Kind(std::forward<Args>(args)...);
}

}  // namespace morlo::text
