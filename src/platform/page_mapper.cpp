#include "platform/page_mapper.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <sys/mman.h>
#include <system_error>
#include <thread>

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

std::mutex lock;
std::condition_variable memoryArrived;
std::thread mapper;
bool accepting = false;
bool stopping = false;
// The memory handed over last first: the run is about to fill it, and has moved on from what it
// handed over before.
std::deque<std::span<std::byte>> memoryToMapIn;

void Work() {
    std::unique_lock guard(lock);
    for (;;) {
        memoryArrived.wait(guard, [] { return stopping || !memoryToMapIn.empty(); });
        if (stopping) return;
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

void Accept() {
    std::lock_guard guard(lock);
    accepting = true;
    stopping = false;
}

void StartThread() {
    std::lock_guard guard(lock);
    if (!accepting || mapper.joinable()) return;
    try {
        mapper = std::thread(Work);
    } catch (const std::system_error&) {
        // The run fills its pages itself.
    }
}

void Stop() {
    {
        std::lock_guard guard(lock);
        accepting = false;
        stopping = true;
        memoryToMapIn.clear();
        memoryArrived.notify_one();
    }
    if (mapper.joinable()) mapper.join();
}

bool Accepting() { return accepting; }

void MapInSoon(const void* start, std::size_t length) {
    const std::span<std::byte> pages = WholePages(start, length);
    if (!accepting || pages.empty()) return;
    std::lock_guard guard(lock);
    memoryToMapIn.push_front(pages);
    memoryArrived.notify_one();
}

void MapInNow(const void* start, std::size_t length) { MapIn(WholePages(start, length)); }

}  // namespace morlo::page_mapper
