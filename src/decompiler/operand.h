#pragma once
// From slot numbers to nodes and back: folding temporaries into the expressions that read
// them, inferring return types from how call results are used.

#include <cstdint>

#include "text/node.h"

namespace morlo::decompiler {

// The node standing for the slot's current value, read as `type` (0: no particular type).
text::Node* ResolveOperand(std::uint32_t slot, std::uint8_t type);
// The two rare reads ResolveOperand hands on. Functions of their own, not inlined into it:
// there they made every operand read pay for their stack frame (functions x100: 842 to 821 M
// instructions).
// An empty slot reads as a placeholder, with an error line.
text::Node* Placeholder(std::uint32_t slot);
// A vector read as a float is its first component.
text::Node* FirstComponent(text::VariableNode* vector);
// The slot that holds argument i (1 to 8) of the call being translated.
std::uint32_t ArgumentSlot(int i);
// Puts an expression's result into slot c: pending on an empty temporary, else an assignment.
void BindResult(text::Node* node, std::uint32_t c);
// A store of slot a into slot b: an alias of the value, or an assignment.
void Store(std::uint32_t a, std::uint32_t b);
// After an assignment or in-place operation reading slot a, a later read of a takes it whole.
void RebindSource(text::BinaryNode* node, std::uint32_t a);

}  // namespace morlo::decompiler
