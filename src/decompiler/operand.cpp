/*
 * Reading a slot takes its node out of currentBody to become a child of the reading node, and
 * BindResult and Store put values back. A result bound to an empty slot also stands in the list as
 * its own statement until a read folds it away. The slot keeps its entry after a read, so a second
 * read gets the same node. currentStatement must be set beforehand, and currentCall for return
 * types.
 */
#include "decompiler/operand.h"

#include <string>
#include <string_view>

#include "decompiler/decompiler_state.h"
#include "decompiler/instruction_table.h"
#include "decompiler/translation_context.h"
#include "image/image.h"
#include "image/records.h"
#include "platform/console.h"
#include "platform/hex_text.h"

namespace morlo::decompiler {
namespace {

// The slots a store may alias instead of assigning: call result and arguments.
constexpr std::uint32_t kLastPassingSlot = 25;

text::BinaryNode* MakeAssignment(std::uint8_t type) {
    auto* assignment = text::MakeNode<text::BinaryNode>(type);
    assignment->opIndex = kAssignment;
    return assignment;
}

// The current call's result read with a known type tells the callee's return type; the last
// such read wins.
void InferReturnType(std::uint8_t type) {
    text::VariableNode* callee = AsVariable(currentCall->callee);
    // Only a callee held in a function variable whose mark is 0 leads to a record, through the
    // function number in its slot's word.
    if (callee == nullptr || callee->mark != 0 || callee->valueType != image::kFunction) return;
    image::functionRecords.SetReturnType(FunctionNumber(static_cast<std::int32_t>(SlotWord(callee->slot))), type);
}

}  // namespace

text::Node* ResolveOperand(std::uint32_t slot, std::uint8_t type) {
    text::Node* node = SlotEntry(slot);
    if (node == nullptr) return Placeholder(slot);
    // Without this the node would print both as a statement and inside its reader; a node not in
    // the list is left alone.
    currentBody.Remove(node);
    if (slot == 1 && type != 0 && node == currentCall) InferReturnType(type);
    if (type == image::kFloat && node->valueType == image::kVector) {
        if (text::VariableNode* vector = AsVariable(node)) return FirstComponent(vector);
    }
    return node;
}

text::Node* Placeholder(std::uint32_t slot) {
    const std::string hex = HexWord(slot);
    console::WriteLine("Error : reading an uninitialized location : " + hex);
    return text::MakeNode<text::NamedNode>(image::kVoid, "?/" + hex + "\\?");
}

text::Node* FirstComponent(text::VariableNode* vector) {
    // A copy: the name may lie in the appended texts, which the append may move.
    const std::string_view vectorName = image::LookupString(vector->nameOffset);
    std::string name;
    name.reserve(vectorName.size() + 2);
    name.append(vectorName).append("_x");
    auto* component = text::MakeNode<text::VariableNode>(image::kFloat);
    component->slot = vector->slot;
    component->SetName(image::AppendString(name));
    return component;
}

std::uint32_t ArgumentSlot(int i) {
    // A nonzero b or c names the slot of argument 1 or 2; otherwise arguments lie three slots
    // apart, from 4 for i = 1 to 25 for i = 8.
    if (i == 1 && currentStatement.b != 0) return currentStatement.b;
    if (i == 2 && currentStatement.c != 0) return currentStatement.c;
    return static_cast<std::uint32_t>(3 * i + 1);
}

void BindResult(text::Node* node, std::uint32_t c) {
    text::Node*& entry = SlotEntry(c);
    if (entry == nullptr) {
        currentBody.Append(node);
        entry = node;
        return;
    }
    // The entry is left as it is, so later reads of c get the target, not this assignment.
    const std::uint8_t type = ResultType(currentStatement.op);
    text::BinaryNode* assignment = MakeAssignment(type);
    assignment->left = ResolveOperand(c, type);
    assignment->right = node;
    currentBody.Append(assignment);
}

void Store(std::uint32_t a, std::uint32_t b) {
    // An alias adds no statement, and an empty a just empties b, with no error line until b is
    // read.
    if (b <= kLastPassingSlot || (a == 1 && SlotEntry(b) == nullptr)) {
        text::Node* value = SlotEntry(a);
        SlotEntry(b) = value;
        return;
    }
    const std::uint8_t type = ResultType(currentStatement.op);
    text::BinaryNode* assignment = MakeAssignment(type);
    assignment->left = ResolveOperand(b, type);
    assignment->right = ResolveOperand(a, type);
    currentBody.Append(assignment);
    RebindSource(assignment, a);
}

void RebindSource(text::BinaryNode* node, std::uint32_t a) {
    // A later read then nests the assignment, as in x = (y = a + b); a variable, at precedence -1,
    // keeps its own entry.
    if (node->right->Precedence() >= 0) SlotEntry(a) = node;
}

}  // namespace morlo::decompiler
