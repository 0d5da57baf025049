#include "text/node.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "decompiler/instruction_table.h"
#include "image/image.h"
#include "platform/failure.h"
#include "platform/page_mapper.h"
#include "text/direct_print.h"
#include "text/float_text.h"
#include "text/indent.h"
#include "text/out_file.h"
#include "text/statement_limits.h"

namespace morlo::text {

namespace node_pool {
namespace {

constexpr std::size_t kBlockSize = std::size_t{256} << 10;
// A fresh page costs a fault, and a block has many: the page mapper maps a new block in while
// the run begins to fill it. With a page mapper the first block is as large as the run surely
// fills, but at most twice its image, so that a run that stops early holds little beside the
// image; the slot table fills its start at once, faster than the mapper could map it in, so that
// part is mapped in first, by the run. A first block of the usual size is mapped in only as far
// as four times the image's size, about what a small run fills, so that what stays unused is
// small beside the image; once the run has filled a block, what a later one leaves unused is small
// beside what it holds. Without a page mapper the run maps in at once only what it surely fills of
// the first block.
// A big image's blocks are in huge pages (see page_mapper::AllocateHuge), each a whole number of
// them: a fault less per 2 MiB costs more than its rounding, and the memory such a run holds is
// large beside it. A run that stops early still holds at most the first block beside its image.
constexpr std::size_t kImageForHugeBlocks = std::size_t{4} << 20;
struct BlockDeleter {
    std::size_t hugeSize = 0;  // none: from the heap
    void operator()(std::byte* block) const {
        if (hugeSize != 0)
            page_mapper::ReleaseHuge(block, hugeSize);
        else
            delete[] block;
    }
};
using Block = std::unique_ptr<std::byte[], BlockDeleter>;
std::vector<Block> blocks;
// A long function's statements that find too little room get storage of their own: a new block
// would leave the rest of this one unused, and they may fill more than a block.
constexpr std::size_t kLargeArray = kBlockSize / 4;
std::vector<std::unique_ptr<std::byte[]>> largeArrays;

// About the least a run fills: a variable for each definition (the slot table) and a node for
// each statement.
constexpr std::size_t kLeastPerItem = 32;
std::size_t LeastFill(const image::SectionRef& section) {
    return kLeastPerItem * static_cast<std::size_t>(std::max(section.count, 0));
}
std::size_t SlotTableFill() { return LeastFill(image::header.globalDefs); }
std::size_t SureFill() { return SlotTableFill() + LeastFill(image::header.statements); }

std::size_t ImageSize() { return static_cast<std::size_t>(image::inputStream.Size()); }

bool UsesHugeBlocks() { return ImageSize() >= kImageForHugeBlocks; }

std::size_t NewBlockSize() {
    const std::size_t unit = UsesHugeBlocks() ? page_mapper::kHugePageSize : kBlockSize;
    if (!blocks.empty() || !page_mapper::Accepting()) return unit;
    const std::size_t first = std::max(unit, std::min(SureFill(), 2 * ImageSize()));
    return (first + unit - 1) / unit * unit;
}

Block NewBlock(std::size_t size) {
    if (UsesHugeBlocks())
        if (std::byte* huge = page_mapper::AllocateHuge(size)) return Block(huge, BlockDeleter{size});
    return Block(new std::byte[size]);
}

void MapIn(std::byte* block, std::size_t size) {
    const bool mapper = page_mapper::Accepting();
    if (blocks.size() > 1) {
        if (mapper) page_mapper::MapInSoon(block, size);
        return;
    }
    const std::size_t wanted = std::min(size, 4 * ImageSize());
    const std::size_t now = std::min(wanted, mapper ? SlotTableFill() : SureFill());
    page_mapper::MapInNow(block, now);
    if (mapper) page_mapper::MapInSoon(block + now, wanted - now);
}

}  // namespace

std::byte* next = nullptr;
std::size_t room = 0;

void* AllocateInNewBlock(std::size_t size) {
    if (size > kLargeArray)
        return largeArrays.emplace_back(std::make_unique_for_overwrite<std::byte[]>(size)).get();
    const std::size_t blockSize = NewBlockSize();
    blocks.push_back(NewBlock(blockSize));
    next = blocks.back().get();
    room = blockSize;
    MapIn(next, blockSize);
    return Allocate(size);
}

void Reset() {
    blocks.clear();
    largeArrays.clear();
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
    const std::int32_t own = Precedence();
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
    Write(FloatTextOfWord(frame));
    Write(", ");
    Write(image::LookupString(image::functionRecords[thinkFunction].nameOffset));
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
        Write(isWhile ? "while (" : "if (");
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
    if (isElse) {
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
