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
// Has the thread end at once, without waiting for it: what it has not mapped in by then stays as
// it is.
void StopSoon();
bool Accepting();

// Has the thread map in the whole pages of [start, start + length) before what is left of those
// handed over before, without changing what they hold. Nothing unless Accepting().
void MapInSoon(const void* start, std::size_t length);
// Maps them in at once: one call costs less than a fault for each page, but only where the run
// surely fills them.
void MapInNow(const void* start, std::size_t length);

// Memory in pages of this size where the system gives them: one fault then maps in what would
// take 512, and the processor keeps track of it with far fewer entries.
inline constexpr std::size_t kHugePageSize = std::size_t{2} << 20;
// `size` bytes (a multiple of kHugePageSize) so aligned and so asked for, or null if they cannot
// be mapped; given back with ReleaseHuge.
std::byte* AllocateHuge(std::size_t size);
void ReleaseHuge(std::byte* start, std::size_t size);

}  // namespace morlo::page_mapper
