#pragma once
// What translation leaves for the printers, and the working state it carries from one
// function to the next.

#include <cstdint>
#include <span>
#include <vector>

#include "text/node.h"

namespace morlo::decompiler {

// In the node pool, like the nodes themselves.
using StatementNodes = std::span<text::Node*>;

// One entry per function number: its statements, empty for function 0, builtins and
// functions that name no source file.
extern std::vector<StatementNodes> bodyLists;
// Slots used as arrays, each once, in the order of first use; added to by NoteArrayGlobal only.
extern std::vector<std::uint16_t> arrayGlobals;
// The call made last, kept across functions.
extern text::CallNode* currentCall;

// Adds the slot to arrayGlobals unless it is there already.
void NoteArrayGlobal(std::uint16_t slot);
bool IsArrayGlobal(std::int64_t slot);

void ResetDecompiler();

}  // namespace morlo::decompiler
