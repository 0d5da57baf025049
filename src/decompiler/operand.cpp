#include "decompiler/operand.h"

#include <string>

#include "decompiler/instruction_table.h"
#include "image/image.h"
#include "platform/console.h"
#include "platform/hex_text.h"

namespace morlo::decompiler {
namespace {

text::BinaryNode* MakeAssignment(std::uint8_t type) {
    auto* assignment = text::MakeNode<text::BinaryNode>(static_cast<std::int32_t>(statementCounter), type);
    assignment->opIndex = kAssignment;
    return assignment;
}

}  // namespace

namespace operand_detail {

text::Node* Placeholder(std::uint32_t slot) {
    const std::string hex = HexWord(slot);
    console::WriteLine("Error : reading an uninitialized location : " + hex);
    return text::MakeNode<text::NamedNode>(-1, image::kVoid, "?/" + hex + "\\?");
}

// The last such read wins.
void InferReturnType(std::uint8_t type) {
    text::VariableNode* callee = AsVariable(currentCall->callee);
    if (callee == nullptr || callee->mark != 0 || callee->valueType != image::kFunction) return;
    image::functionRecords.SetReturnType(FunctionNumber(static_cast<std::int32_t>(SlotWord(callee->slot))), type);
}

text::Node* FirstComponent(text::VariableNode* vector) {
    // A copy: the name may lie in the appended texts, which the append may move.
    const std::string_view vectorName = image::LookupString(vector->nameOffset);
    std::string name;
    name.reserve(vectorName.size() + 2);
    name.append(vectorName).append("_x");
    auto* component = text::MakeNode<text::VariableNode>(vector->statementIndex, image::kFloat);
    component->slot = vector->slot;
    component->nameOffset = image::AppendString(name);
    return component;
}

void AppendAssignment(text::Node* node, std::uint32_t c) {
    const std::uint8_t type = ResultType(currentStatement.op);
    text::BinaryNode* assignment = MakeAssignment(type);
    assignment->left = ResolveOperand(c, type);
    assignment->right = node;
    currentBody.Append(assignment);
}

void AppendStore(std::uint32_t a, std::uint32_t b) {
    const std::uint8_t type = ResultType(currentStatement.op);
    text::BinaryNode* assignment = MakeAssignment(type);
    assignment->left = ResolveOperand(b, type);
    assignment->right = ResolveOperand(a, type);
    currentBody.Append(assignment);
    RebindSource(assignment, a);
}

}  // namespace operand_detail

void RebindSource(text::BinaryNode* node, std::uint32_t a) {
    if (node->right->Precedence() >= 0) SlotEntry(a) = node;
}

}  // namespace morlo::decompiler
