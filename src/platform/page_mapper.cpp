#include "platform/page_mapper.h"

#include <cstdint>
#include <sys/mman.h>

namespace morlo::page_mapper {

void MapInNow(const void* start, std::size_t length) {
    // Only whole pages: the partial ones at the ends may belong to other memory.
    constexpr std::uintptr_t kPageSize = 4096;
    const auto from = (reinterpret_cast<std::uintptr_t>(start) + kPageSize - 1) & ~(kPageSize - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(start) + length) & ~(kPageSize - 1);
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
}

}  // namespace morlo::page_mapper
