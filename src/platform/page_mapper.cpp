#include "platform/page_mapper.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <sys/mman.h>

#include "platform/helper_thread.h"

namespace morlo::page_mapper {
namespace {

// Maps the pages in writable without changing what they hold, which the run may be writing
// at the same time.
void MapIn(std::span<std::byte> pages) {
    if (!pages.empty()) ::madvise(pages.data(), pages.size(), MADV_POPULATE_WRITE);
}

// The whole pages of [start, start + length): the partial ones at the ends may belong to other
// memory.
std::span<std::byte> WholePages(const void* start, std::size_t length) {
    constexpr std::uintptr_t kPageSize = 4096;
    const auto from = (reinterpret_cast<std::uintptr_t>(start) + kPageSize - 1) & ~(kPageSize - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(start) + length) & ~(kPageSize - 1);
    return {reinterpret_cast<std::byte*>(from), to > from ? to - from : 0};
}

// A piece at a time, so that memory handed over later, or the end, waits little.
constexpr std::size_t kPiece = std::size_t{16} << 10;

HelperThread mapper;
// The memory handed over last first: the run is about to fill it, and has moved on from what it
// handed over before.
std::deque<std::span<std::byte>> memoryToMapIn;

void Work() {
    std::unique_lock guard(mapper.lock);
    for (;;) {
        mapper.changed.wait(guard, [] { return mapper.stopping || !memoryToMapIn.empty(); });
        if (mapper.stopping) return;
        std::span<std::byte>& memory = memoryToMapIn.front();
        const std::span<std::byte> piece = memory.first(std::min(memory.size(), kPiece));
        memory = memory.subspan(piece.size());
        if (memory.empty()) memoryToMapIn.pop_front();
        guard.unlock();
        MapIn(piece);
        guard.lock();
    }
}

}  // namespace

void Accept() { mapper.Accept(); }

void StartThread() { mapper.Start(Work); }

void Stop() {
    mapper.Stop([] { memoryToMapIn.clear(); });
}

void StopSoon() { mapper.StopSoon(); }

bool Accepting() { return mapper.accepting; }

void MapInSoon(const void* start, std::size_t length) {
    const std::span<std::byte> pages = WholePages(start, length);
    if (!mapper.accepting || pages.empty()) return;
    std::lock_guard guard(mapper.lock);
    memoryToMapIn.push_front(pages);
    mapper.changed.notify_one();
}

void MapInNow(const void* start, std::size_t length) { MapIn(WholePages(start, length)); }

std::byte* AllocateHuge(std::size_t size) {
    // Aligned by mapping a page more than asked for and giving back what lies outside.
    const std::size_t mapped = size + kHugePageSize;
    void* const start = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED) return nullptr;
    const auto from = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t aligned = (from + kHugePageSize - 1) & ~(kHugePageSize - 1);
    if (aligned > from) ::munmap(start, aligned - from);
    if (const std::uintptr_t end = from + mapped; end > aligned + size)
        ::munmap(reinterpret_cast<void*>(aligned + size), end - aligned - size);
    // Without huge pages the memory serves as it is.
    ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<std::byte*>(aligned);
}

void ReleaseHuge(std::byte* start, std::size_t size) { ::munmap(start, size); }

}  // namespace morlo::page_mapper
