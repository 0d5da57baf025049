/*
 * Prints statement trees recursively: each node writes its own tokens and hands its children to
 * PrintChild, which goes through the direct printer while that is active and otherwise through the
 * measurer. Operators compare precedences to decide on parentheses. Block nodes also move
 * indentDepth and clear needsSemicolon, so statements must be printed in order, each with Indent
 * before Print. The nodes' memory comes from a pool that frees everything at once.
 */
#include "text/node.h"

#include <memory>
#include <vector>

#include "decompiler/instruction_table.h"
#include "image/image.h"
#include "platform/failure.h"
#include "text/direct_print.h"
#include "text/float_text.h"
#include "text/indent.h"
#include "text/out_file.h"
#include "text/statement_limits.h"

namespace morlo::text {

namespace node_pool {
namespace {

constexpr std::size_t kBlockSize = std::size_t{256} << 10;
std::vector<std::unique_ptr<std::byte[]>> blocks;
// A long function's statements that find too little room get storage of their own: a new block
// would leave the rest of this one unused, and they may fill more than a block.
constexpr std::size_t kLargeArray = kBlockSize / 4;
std::vector<std::unique_ptr<std::byte[]>> largeArrays;

}  // namespace

std::byte* next = nullptr;
std::size_t room = 0;

void* AllocateInNewBlock(std::size_t size) {
    // Reached only when the room is short, so a large array that fits still goes into the current
    // block. Otherwise next and room stay as they are, and smaller nodes go on filling that block.
    if (size > kLargeArray)
        return largeArrays.emplace_back(std::make_unique_for_overwrite<std::byte[]>(size)).get();
    next = blocks.emplace_back(std::make_unique_for_overwrite<std::byte[]>(kBlockSize)).get();
    room = kBlockSize;
    // Cannot come back here: the size is at most 65536 bytes and the room is now 262144.
    return Allocate(size);
}

void Reset() {
    blocks.clear();
    largeArrays.clear();
    // The block is gone, so next must not be used again; a room of 0 sends the next request to a
    // new block.
    next = nullptr;
    room = 0;
}

}  // namespace node_pool

namespace {

constexpr int kRuntimeErrorAbstract = 210;

void PrintChild(Node& child) {
    if (DirectPrint::Active())
        DirectPrint::PrintChild(child);
    else
        StatementMeasure::PrintChild(child);
}

void PrintParenthesised(Node& child, bool parenthesise) {
    if (parenthesise) Write("(");
    PrintChild(child);
    if (parenthesise) Write(")");
}

}  // namespace

std::int32_t Node::Declare() { throw RuntimeError(kRuntimeErrorAbstract); }

void Node::Indent() { WriteIndentText(); }

std::int32_t BinaryNode::Precedence() const { return decompiler::OperatorPrecedence(opIndex); }

void BinaryNode::Print() {
    // A higher number binds more loosely. For a - (b - c) the precedences are equal, so the right
    // side is parenthesised, while (a - b) - c prints without parentheses.
    const std::int32_t own = decompiler::OperatorPrecedence(opIndex);
    const std::int32_t leftPrecedence = left->Precedence();
    const std::int32_t rightPrecedence = right->Precedence();
    const bool isAssignment = opIndex == decompiler::kAssignment;
    // The plain assignment groups to the right, every other operator to the left.
    PrintParenthesised(*left, leftPrecedence > own || (leftPrecedence == own && isAssignment));
    Write(decompiler::OperatorText(opIndex));
    PrintParenthesised(*right, rightPrecedence > own || (rightPrecedence == own && !isAssignment));
}

void IndexNode::Print() {
    PrintChild(*left);
    Write("[");
    PrintChild(*right);
    Write("]");
}

void NotNode::Print() {
    Write("!");
    // Variables answer -1 and calls 0, so both stay bare after the "!".
    PrintParenthesised(*operand, operand->Precedence() > 0);
}

void CallNode::Print() {
    PrintParenthesised(*callee, callee->Precedence() > 10);
    Write("(");
    for (std::uint8_t i = 0; i < argCount; ++i) {
        if (i > 0) Write(", ");
        PrintChild(*args[i]);
    }
    Write(")");
}

void CallNode::SetArgCount(std::uint8_t count) {
    argCount = count;
    args = static_cast<Node**>(node_pool::Allocate(count * sizeof(Node*)));
    // Pool memory is not cleared. Print dereferences every argument, so all must be set before
    // then.
    std::fill_n(args, count, nullptr);
}

void ReturnNode::Print() {
    if (value == nullptr) {
        Write("return");
        return;
    }
    Write("return ");
    PrintChild(*value);
}

void FrameNode::Print() {
    Write("[");
    WriteFloatOfWord(frame);
    Write(", ");
    Write(image::LookupString(image::functionRecords[thinkFunction].nameOffset));
    Write("]");
    needsSemicolon = false;
}

// True makes the function printer drop this node from the statements, as it has been printed
// already.
bool FrameNode::EmitAsFrameHeader() {
    Print();
    return true;
}

NamedNode::NamedNode(std::uint8_t valueType, std::string_view text) : Node(valueType) {
    text = text.substr(0, kMaxText);
    text.copy(text_.data(), text.size());
    length_ = static_cast<std::uint8_t>(text.size());
}

void NamedNode::Print() { Write(std::string_view(text_.data(), length_)); }

void BlockOpenNode::Print() {
    // A do loop has its condition in the closing node, which writes the "while" after the brace.
    if (condition == nullptr) {
        WriteLine("do");
    } else {
        Write(isWhile ? "while (" : "if (");
        PrintChild(*condition);
        WriteLine(")");
    }
    WriteIndentText();
    WriteLine("{");
    // Raised after the brace is written, so the brace lines up with the line above and only the
    // statements inside move in.
    ++indentDepth;
    // The lines are already ended; left true, the flag would add a line with a lone semicolon.
    needsSemicolon = false;
}

void BlockCloseNode::Indent() {
    // Lowered before the tabs are written: at depth 2 the closing brace gets one tab, like its
    // opening one.
    --indentDepth;
    WriteIndentText();
}

void BlockCloseNode::Print() {
    if (isElse) {
        WriteLine("}");
        WriteIndentText();
        WriteLine("else");
        WriteIndentText();
        WriteLine("{");
        // Indent lowered the depth for the closing brace; the else block needs it back.
        ++indentDepth;
    } else if (condition == nullptr) {
        WriteLine("}");
    } else {
        Write("} while (");
        PrintChild(*condition);
        WriteLine(");");
    }
    needsSemicolon = false;
}

}  // namespace morlo::text
