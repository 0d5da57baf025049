#include "decompiler/decompiler_state.h"

#include <cstdint>

#include "decompiler/translation_context.h"
#include "image/slot_table.h"

namespace morlo::decompiler {

std::vector<StatementNodes> bodyLists;
std::vector<std::uint16_t> arrayGlobals;
text::CallNode* currentCall = nullptr;

namespace {
// arrayGlobals by slot number, so that neither an index statement nor a global searches it.
std::vector<bool> isArraySlot;
}  // namespace

void NoteArrayGlobal(std::uint16_t slot) {
    // An array slot has passed the slot table's bound check, and the table keeps its size.
    if (isArraySlot.empty()) isArraySlot.resize(image::slotNodes.size(), false);
    if (isArraySlot[slot]) return;
    isArraySlot[slot] = true;
    arrayGlobals.push_back(slot);
}

bool IsArrayGlobal(std::int64_t slot) {
    return slot >= 0 && static_cast<std::uint64_t>(slot) < isArraySlot.size() && isArraySlot[slot];
}

void ResetDecompiler() {
    currentBody.Clear();
    currentStatement = {};
    statementCounter = 0;
    bodyLists.clear();
    arrayGlobals.clear();
    isArraySlot.clear();
    currentCall = nullptr;
    SetTranslationAllowance(INT64_MAX);
}

}  // namespace morlo::decompiler
