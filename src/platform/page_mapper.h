#pragma once
// Maps in memory the run is about to fill: on this program's machines a page fault costs
// microseconds, more than the run spends filling the page, and one call for a whole range
// costs less than a fault for each of its pages.

#include <cstddef>

namespace morlo::page_mapper {

// Maps in the whole pages of [start, start + length) at once, without changing what they hold;
// only for memory the run surely fills.
void MapInNow(const void* start, std::size_t length);

}  // namespace morlo::page_mapper
