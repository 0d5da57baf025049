#include "image/slot_table.h"

#include "image/image.h"
#include "platform/console.h"
#include "platform/failure.h"

namespace morlo::image {

std::vector<text::Node*> slotNodes;
std::int32_t endSysGlobals = 0;
std::int32_t endSysFields = 0;

namespace {

GlobalDef ReadGlobalDef(std::int64_t position) {
    auto p = inputStream.Read(position, 8).data();
    return {ReadU16(p), ReadU16(p + 2), ReadI32(p + 4)};
}

void Define(const GlobalDef& def) {
    if (slotNodes[def.slot] != nullptr) return;  // the first definition of a slot wins
    auto* node = text::MakeNode<text::VariableNode>(-1, static_cast<std::uint8_t>(def.type & 0xFF));
    node->mark = static_cast<std::uint8_t>(def.type >> 8);
    node->slot = def.slot;
    node->nameOffset = def.nameOffset;
    slotNodes[def.slot] = node;
}

}  // namespace

void BuildSlotTable() {
    slotNodes.assign(globalValues.Size(), nullptr);
    endSysGlobals = 0;
    endSysFields = 0;
    // Definition 0 is never read; the others follow it one by one.
    if (header.globalDefs.offset < 0) throw ReadError();
    const std::int64_t first = std::int64_t{header.globalDefs.offset} + 8;
    for (std::int64_t i = 1; i < header.globalDefs.count; ++i) {
        GlobalDef def = ReadGlobalDef(first + 8 * (i - 1));
        if (def.slot >= slotNodes.size()) {
            console::WriteLine("Variable out of bounds");
            throw ProgramBreak();
        }
        if (def.type == kMarkerType) {
            if (endSysGlobals == 0)
                endSysGlobals = def.slot;
            else
                endSysFields = def.slot;
            continue;
        }
        Define(def);
    }
}

void ResetSlotTable() {
    slotNodes.clear();
    endSysGlobals = 0;
    endSysFields = 0;
}

}  // namespace morlo::image
