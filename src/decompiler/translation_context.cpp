/*
 * Holds the state shared while one function is translated, and turns slot numbers, function
 * numbers and work counts that go out of range into exceptions before they are used.
 */
#include "decompiler/translation_context.h"

#include "image/image.h"
#include "image/slot_table.h"
#include "platform/console.h"
#include "platform/failure.h"

namespace morlo::decompiler {

StatementList currentBody;
image::Statement currentStatement;
std::int64_t statementCounter = 0;

namespace {

std::int64_t translationAllowance = INT64_MAX;  // what is left of it

}  // namespace

void SlotOutOfBounds() {
    console::WriteLine("Variable out of bounds");
    throw ProgramBreak();
}

std::uint32_t SlotWord(std::uint32_t slot) {
    // The bound is the size of slotNodes, so globalValues must be at least as long.
    if (slot >= image::slotNodes.size()) SlotOutOfBounds();
    return image::globalValues[slot];
}

std::size_t FunctionNumber(std::int64_t number) {
    if (number < 0 || static_cast<std::uint64_t>(number) >= image::functionRecords.Size()) throw ListError();
    return static_cast<std::size_t>(number);
}

void SetTranslationAllowance(std::int64_t steps) { translationAllowance = steps; }

void SpendTranslationWork(std::int64_t steps) {
    // Checked before subtracting, so the allowance never drops below zero: with 5 left, 5 steps
    // pass and the next one throws.
    if (steps > translationAllowance) throw ProgramBreak();
    translationAllowance -= steps;
}

text::VariableNode* AsVariable(text::Node* node) {
    return node != nullptr && node->Precedence() == -1 ? static_cast<text::VariableNode*>(node) : nullptr;
}

}  // namespace morlo::decompiler
