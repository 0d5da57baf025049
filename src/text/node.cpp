#include "text/node.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "decompiler/instruction_table.h"
#include "image/image.h"
#include "platform/failure.h"
#include "platform/write_queue.h"
#include "text/float_text.h"
#include "text/indent.h"
#include "text/out_file.h"
#include "text/statement_limits.h"

namespace morlo::text {

namespace node_pool {
namespace {

constexpr std::size_t kBlockSize = std::size_t{1} << 20;
// A block is handed out a segment at a time, and the segment after the one in use is mapped in
// ahead by the write queue's worker: a fresh page costs a fault, and there are many.
constexpr std::size_t kSegmentSize = std::size_t{1} << 16;
constexpr std::uintptr_t kPageSize = 4096;
std::vector<std::unique_ptr<std::byte[]>> blocks;
std::byte* blockEnd = nullptr;

// Mapping ahead may leave a segment mapped in and unused, which is small beside an image of
// this size and what the run holds for it.
constexpr std::int64_t kImageSizeForMappingAhead = 4 * kSegmentSize;

void PopulateSegmentFrom(std::byte* start) {
    if (image::inputStream.Size() < kImageSizeForMappingAhead) return;
    const auto from = (reinterpret_cast<std::uintptr_t>(start) + kPageSize - 1) & ~(kPageSize - 1);
    const auto to = std::min(reinterpret_cast<std::uintptr_t>(start + kSegmentSize),
                             reinterpret_cast<std::uintptr_t>(blockEnd)) & ~(kPageSize - 1);
    if (to > from) write_queue::Populate(reinterpret_cast<void*>(from), to - from);
}

}  // namespace

std::byte* next = nullptr;
std::size_t room = 0;

void* AllocateInNewBlock(std::size_t size) {
    // What is left of a segment runs on into the next one. Segments are mapped in ahead only
    // once the pool has outgrown its first one.
    if (blockEnd != nullptr && static_cast<std::size_t>(blockEnd - (next + room)) >= kSegmentSize) {
        room += kSegmentSize;
    } else {
        const bool firstBlock = blocks.empty();
        blocks.push_back(std::make_unique_for_overwrite<std::byte[]>(kBlockSize));
        next = blocks.back().get();
        blockEnd = next + kBlockSize;
        room = kSegmentSize;
        if (firstBlock) return Allocate(size);
        PopulateSegmentFrom(next);
    }
    PopulateSegmentFrom(next + room);
    return Allocate(size);
}

void Reset() {
    blocks.clear();
    blockEnd = nullptr;
    next = nullptr;
    room = 0;
}

}  // namespace node_pool

namespace {

constexpr int kRuntimeErrorAbstract = 210;

void PrintChild(Node& child) { StatementMeasure::PrintChild(child); }

void PrintParenthesised(Node& child, bool parenthesise) {
    if (parenthesise) Write("(");
    PrintChild(child);
    if (parenthesise) Write(")");
}

}  // namespace

std::int32_t Node::Declare() { throw RuntimeError(kRuntimeErrorAbstract); }

void Node::Indent() { WriteIndentText(); }

std::int32_t BinaryNode::Precedence() const { return decompiler::OperatorPrecedence(OpIndex()); }

void BinaryNode::Print() {
    const std::int32_t own = Precedence();
    const std::int32_t leftPrecedence = left->Precedence();
    const std::int32_t rightPrecedence = right->Precedence();
    const bool isAssignment = OpIndex() == decompiler::kAssignment;
    // The plain assignment groups to the right, every other operator to the left.
    PrintParenthesised(*left, leftPrecedence > own || (leftPrecedence == own && isAssignment));
    Write(decompiler::OperatorText(OpIndex()));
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
    PrintParenthesised(*operand, operand->Precedence() > 0);
}

void CallNode::SetArgCount(std::uint8_t count) {
    argCount = count;
    args = static_cast<Node**>(node_pool::Allocate(count * sizeof(Node*)));
    std::fill_n(args, count, nullptr);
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
    Write(FloatTextOfWord(frame));
    Write(", ");
    Write(image::LookupString(thinkFunction->nameOffset));
    Write("]");
    needsSemicolon = false;
}

bool FrameNode::EmitAsFrameHeader() {
    Print();
    return true;
}

NamedNode::NamedNode(std::int32_t statementIndex, std::uint8_t valueType, std::string_view text)
    : Node(statementIndex, valueType) {
    text = text.substr(0, kMaxText);
    text.copy(text_.data(), text.size());
    length_ = static_cast<std::uint8_t>(text.size());
}

void NamedNode::Print() { Write(std::string_view(text_.data(), length_)); }

void BlockOpenNode::Print() {
    if (condition == nullptr) {
        WriteLine("do");
    } else {
        Write(IsWhile() ? "while (" : "if (");
        PrintChild(*condition);
        WriteLine(")");
    }
    WriteIndentText();
    WriteLine("{");
    ++indentDepth;
    needsSemicolon = false;
}

void BlockCloseNode::Indent() {
    --indentDepth;
    WriteIndentText();
}

void BlockCloseNode::Print() {
    if (IsElse()) {
        WriteLine("}");
        WriteIndentText();
        WriteLine("else");
        WriteIndentText();
        WriteLine("{");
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
