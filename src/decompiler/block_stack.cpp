#include "decompiler/block_stack.h"

#include "decompiler/operand.h"
#include "decompiler/translation_context.h"
#include "image/records.h"
#include "platform/failure.h"

namespace morlo::decompiler {

BlockStack blockStack;

namespace {

std::int32_t Signed(std::uint16_t distance) { return static_cast<std::int16_t>(distance); }

// A block end or else line carries nothing of its own, so each is one node, listed wherever it
// stands: made one by one they cost functions x100 5 MB and 6% of its page faults.
text::BlockCloseNode blockEnd(image::kVoid);
text::BlockCloseNode elseLine(image::kVoid, true);

}  // namespace

void BlockStack::Reset() { open_.clear(); }

void BlockStack::OpenBlock(text::Node* condition) {
    if (open_.size() == kMostOpen) throw ProgramBreak();
    auto* open = text::MakeNode<text::BlockOpenNode>(image::kVoid);
    open->condition = condition;
    open_.push_back({statementCounter + currentStatement.b, statementCounter, open});
    currentBody.Append(open);
}

void BlockStack::JumpIfTrue() {
    const std::int32_t distance = Signed(currentStatement.b);
    if (distance < 0) {
        DoWhile(statementCounter + distance);
        return;
    }
    // The block runs when the condition fails.
    auto* negated = text::MakeNode<text::NotNode>(image::kFloat);
    negated->operand = ResolveOperand(currentStatement.a, image::kFloat);
    OpenBlock(negated);
}

void BlockStack::JumpIfFalse() { OpenBlock(ResolveOperand(currentStatement.a, image::kFloat)); }

void BlockStack::DoWhile(std::int64_t target) {
    const text::BlockOpenNode* enclosing = AnyOpen() ? Innermost().openNode : nullptr;
    if (enclosing != nullptr && Innermost().openStatement > target) throw ProgramBreak();
    auto* open = text::MakeNode<text::BlockOpenNode>(image::kVoid);
    // Placed before the condition is resolved, so a pending condition still marks the start.
    if (!currentBody.InsertBeforeIndex(open, enclosing, static_cast<std::int32_t>(target))) throw ListError();
    AppendClose(false, ResolveOperand(currentStatement.a, image::kFloat));
}

void BlockStack::Jump() {
    const std::int32_t distance = Signed(currentStatement.a);
    if (AnyOpen() && statementCounter + 1 == Innermost().endStatement && distance > 0) {
        AppendClose(true, nullptr);
        Innermost().endStatement = statementCounter + distance;
    } else if (distance < 0 && AnyOpen()) {
        Innermost().openNode->isWhile = true;
        AppendClose(false, nullptr);
        open_.pop_back();
    } else {
        throw ProgramBreak();
    }
}

void BlockStack::CloseEnded() {
    while (AnyOpen() && Innermost().endStatement == statementCounter) CloseInnermost();
}

void BlockStack::CloseInnermost() {
    AppendClose(false, nullptr);
    open_.pop_back();
}

void BlockStack::AppendClose(bool isElse, text::Node* condition) {
    if (condition == nullptr) return currentBody.Append(isElse ? &elseLine : &blockEnd);
    auto* close = text::MakeNode<text::BlockCloseNode>(image::kVoid);
    close->condition = condition;
    currentBody.Append(close);
}

}  // namespace morlo::decompiler
