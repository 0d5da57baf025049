#include "image/slot_table.h"

#include <algorithm>

#include "image/image.h"
#include "platform/console.h"
#include "platform/failure.h"

namespace morlo::image {

std::vector<text::Node*> slotNodes;
std::int32_t endSysGlobals = 0;
std::int32_t endSysFields = 0;

namespace {

constexpr std::int64_t kDefinitionSize = sectionRecordSizes[kGlobalDefs];

text::Node* MakeVariable(std::uint16_t type, std::uint16_t slot, std::int32_t nameOffset) {
    auto* node = text::MakeNode<text::VariableNode>(static_cast<std::uint8_t>(type & 0xFF));
    node->mark = static_cast<std::uint8_t>(type >> 8);
    node->slot = slot;
    node->SetName(nameOffset);
    return node;
}

// Enters each definition in the table, which has a place for every global slot.
void EnterDefinitions(std::span<const std::uint8_t> definitions) {
    text::Node** const table = slotNodes.data();
    const std::size_t slots = slotNodes.size();
    for (std::size_t at = 0; at < definitions.size(); at += kDefinitionSize) {
        const std::uint8_t* p = definitions.data() + at;
        const std::uint16_t type = ReadU16(p);
        const std::uint16_t slot = ReadU16(p + 2);
        if (slot >= slots) {
            console::WriteLine("Variable out of bounds");
            throw ProgramBreak();
        }
        if (type == kMarkerType) {
            if (endSysGlobals == 0)
                endSysGlobals = slot;
            else
                endSysFields = slot;
            continue;
        }
        // The first definition of a slot wins.
        if (table[slot] == nullptr) table[slot] = MakeVariable(type, slot, ReadI32(p + 4));
    }
}

}  // namespace

void BuildSlotTable() {
    slotNodes.assign(globalValues.size(), nullptr);
    endSysGlobals = 0;
    endSysFields = 0;
    // Definition 0 is never read; the others follow it one by one, and the first one that the
    // file does not hold whole fails as a short read, after those before it.
    if (header.globalDefs.offset < 0) throw ReadError();
    const std::int64_t first = std::int64_t{header.globalDefs.offset} + kDefinitionSize;
    const std::int64_t wanted = std::max<std::int64_t>(std::int64_t{header.globalDefs.count} - 1, 0);
    const std::int64_t inFile = std::max<std::int64_t>(inputStream.Size() - first, 0) / kDefinitionSize;
    const std::int64_t whole = std::min(wanted, inFile);
    if (whole > 0) EnterDefinitions(inputStream.Read(first, whole * kDefinitionSize));
    if (whole < wanted) throw ReadError();
}

void ResetSlotTable() {
    slotNodes.clear();
    endSysGlobals = 0;
    endSysFields = 0;
}

}  // namespace morlo::image
