#pragma once
// The function being translated: its statement list, the statement at hand and its position,
// and checked access to the global slots its operands name.

#include <cstddef>
#include <cstdint>

#include "decompiler/statement_list.h"
#include "image/records.h"
#include "image/slot_table.h"
#include "text/node.h"

namespace morlo::decompiler {

extern StatementList currentBody;
extern image::Statement currentStatement;
// Position of the statement being translated, counted from the function's first statement.
extern std::int64_t statementCounter;

// Writes "Variable out of bounds" and stops the run.
[[noreturn]] void SlotOutOfBounds();
// The slot table entry of a slot; a slot past the globals is out of bounds. Defined here, where
// the translation of every operand can do without a call (functions x100: with Remove, 903 to 877 M instructions).
inline text::Node*& SlotEntry(std::uint32_t slot) {
    if (slot >= image::slotNodes.size()) SlotOutOfBounds();
    return image::slotNodes[slot];
}
// The global word of a slot, with the same check.
std::uint32_t SlotWord(std::uint32_t slot);
// A function number that names a record, or EListError.
std::size_t FunctionNumber(std::int64_t number);
// The translation work a run may still do: one step per statement translated and per entry
// the do-while search passes. A hostile image (functions over the same long code, searches
// made long on purpose) could otherwise make it grow without bound; past it the run stops with
// ProgramBreak. Unlimited until set.
void SetTranslationAllowance(std::int64_t steps);
void SpendTranslationWork(std::int64_t steps);
// The node as a variable when it is one (it answers Precedence -1), else null (also for no node).
text::VariableNode* AsVariable(text::Node* node);

}  // namespace morlo::decompiler
