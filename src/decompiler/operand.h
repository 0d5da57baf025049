#pragma once
// From slot numbers to nodes and back: folding temporaries into the expressions that read
// them, inferring return types from how call results are used. Every statement resolves and
// binds, so the common cases are inline and the rare ones are kept out of line.

#include <cstdint>

#include "decompiler/decompiler_state.h"
#include "decompiler/translation_context.h"
#include "image/records.h"
#include "text/node.h"

namespace morlo::decompiler {

namespace operand_detail {
// What ResolveOperand does for an empty slot: the placeholder and its error line.
text::Node* Placeholder(std::uint32_t slot);
// The current call's result read with a known type tells the callee's return type.
void InferReturnType(std::uint8_t type);
// A vector read as a float is its first component.
text::Node* FirstComponent(text::VariableNode* vector);
// BindResult on a slot that holds a value: an assignment to it.
void AppendAssignment(text::Node* node, std::uint32_t c);
// Store's assignment of slot a to slot b.
void AppendStore(std::uint32_t a, std::uint32_t b);
// The slots a store may alias instead of assigning: call result and arguments.
inline constexpr std::uint32_t kLastPassingSlot = 25;
}  // namespace operand_detail

// The node standing for the slot's current value, read as `type` (0: no particular type).
inline text::Node* ResolveOperand(std::uint32_t slot, std::uint8_t type) {
    text::Node* node = SlotEntry(slot);
    if (node == nullptr) [[unlikely]]
        return operand_detail::Placeholder(slot);
    currentBody.Remove(node);
    if (slot == 1 && type != 0 && node == currentCall) [[unlikely]]
        operand_detail::InferReturnType(type);
    if (type == image::kFloat && node->valueType == image::kVector) [[unlikely]] {
        if (text::VariableNode* vector = AsVariable(node)) return operand_detail::FirstComponent(vector);
    }
    return node;
}
// The slot that holds argument i (1 to 8) of the call being translated.
inline std::uint32_t ArgumentSlot(int i) {
    if (i == 1 && currentStatement.b != 0) return currentStatement.b;
    if (i == 2 && currentStatement.c != 0) return currentStatement.c;
    return static_cast<std::uint32_t>(3 * i + 1);
}
// Puts an expression's result into slot c: pending on an empty temporary, else an assignment.
inline void BindResult(text::Node* node, std::uint32_t c) {
    text::Node*& entry = SlotEntry(c);
    if (entry != nullptr) return operand_detail::AppendAssignment(node, c);
    currentBody.Append(node);
    entry = node;
}
// A store of slot a into slot b: an alias of the value, or an assignment.
inline void Store(std::uint32_t a, std::uint32_t b) {
    if (b <= operand_detail::kLastPassingSlot || (a == 1 && SlotEntry(b) == nullptr)) {
        text::Node* value = SlotEntry(a);
        SlotEntry(b) = value;
        return;
    }
    operand_detail::AppendStore(a, b);
}
// After an assignment or in-place operation reading slot a, a later read of a takes it whole.
void RebindSource(text::BinaryNode* node, std::uint32_t a);

}  // namespace morlo::decompiler
