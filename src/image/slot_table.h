#pragma once
// Maps every global slot to the node of its value, and finds the end-of-system markers.

#include <cstdint>
#include <vector>

#include "text/node.h"

namespace morlo::image {

extern std::vector<text::Node*> slotNodes;
extern std::int32_t endSysGlobals;
extern std::int32_t endSysFields;

void BuildSlotTable();
void ResetSlotTable();

}  // namespace morlo::image
