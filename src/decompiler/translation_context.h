#pragma once
// The function being translated: its statement list, the statement at hand and its position,
// and checked access to the global slots its operands name.

#include <cstddef>
#include <cstdint>

#include "decompiler/statement_list.h"
#include "image/image.h"
#include "image/records.h"
#include "image/slot_table.h"
#include "text/node.h"

namespace morlo::decompiler {

extern StatementList currentBody;
extern image::Statement currentStatement;
// Position of the statement being translated, counted from the function's first statement.
extern std::int64_t statementCounter;

// image::slotNodes as translation reads it: every operand passes its bound check, and a copy
// of the table's start and size saves reading the vector's two ends each time. The table keeps
// its size while functions are translated; OpenSlotTable takes the copy before each function.
struct SlotTableView {
    text::Node** nodes = nullptr;
    std::size_t count = 0;
};
extern SlotTableView slotTable;
inline void OpenSlotTable() { slotTable = {image::slotNodes.data(), image::slotNodes.size()}; }

// Writes "Variable out of bounds" and stops the run.
[[noreturn]] void SlotOutOfBounds();
// The slot table entry of a slot; a slot past the globals stops the run.
inline text::Node*& SlotEntry(std::uint32_t slot) {
    if (slot >= slotTable.count) SlotOutOfBounds();
    return slotTable.nodes[slot];
}
// The global word of a slot, with the same check.
inline std::uint32_t SlotWord(std::uint32_t slot) {
    if (slot >= slotTable.count) SlotOutOfBounds();
    return image::globalValues[slot];
}
// Throws EListError for a function number that names no record.
[[noreturn]] void NoSuchFunction();
// A function number that names a record, or EListError.
inline std::size_t FunctionNumber(std::int64_t number) {
    if (number < 0 || static_cast<std::uint64_t>(number) >= image::functionRecords.Size()) NoSuchFunction();
    return static_cast<std::size_t>(number);
}
// The translation work a run may still do: one step per statement translated and per entry
// the do-while search passes. A hostile image (functions over the same long code, searches
// made long on purpose) could otherwise make it grow without bound; past it the run stops with
// ProgramBreak. Unlimited until set. Every statement spends, so spending is inline.
void SetTranslationAllowance(std::int64_t steps);
extern std::int64_t translationAllowance;  // what is left of it
[[noreturn]] void TranslationWorkSpent();
inline void SpendTranslationWork(std::int64_t steps) {
    if (steps > translationAllowance) TranslationWorkSpent();
    translationAllowance -= steps;
}
// The node as a variable when it is one (it answers Precedence -1), else null (also for no node).
inline text::VariableNode* AsVariable(text::Node* node) {
    return node != nullptr && node->Precedence() == -1 ? static_cast<text::VariableNode*>(node) : nullptr;
}

}  // namespace morlo::decompiler
