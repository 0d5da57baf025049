#pragma once
// Maps in memory the run is about to fill, on a thread of its own, so that the run does not
// stop for each fresh page: on this program's machines a page fault costs microseconds, more
// than the run spends filling the page.

#include <cstddef>

namespace morlo::page_mapper {

// From now on memory may be handed over; it is mapped in once a thread runs (StartThread).
void Accept();
// Starts the thread, if one can be had; called by a thread of the run's other than its own,
// which then need not wait for it.
void StartThread();
// Ends the thread and forgets what it has not mapped in yet.
void Stop();
bool Accepting();

// Has the thread map in the whole pages of [start, start + length) before what is left of those
// handed over before, without changing what they hold. Nothing unless Accepting().
void MapInSoon(const void* start, std::size_t length);
// Maps them in at once: one call costs less than a fault for each page, but only where the run
// surely fills them.
void MapInNow(const void* start, std::size_t length);

}  // namespace morlo::page_mapper
