#pragma once
// The older embedded-file table: a count, then 144-byte records of name[128], size,
// compressed size, method (0 stored, 1 XOR 0xA5, 2 zlib, 8 raw deflate) and offset.

#include <cstdint>

#include "embedded/embedded_sources.h"

namespace morlo::embedded {

void ReadFileTable(const program::ByteSource& source, std::uint32_t tableOffset, Collector& collector);

}  // namespace morlo::embedded
