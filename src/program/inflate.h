#pragma once
// zlib streams inflated to a size known in advance: the output never grows past that size, so
// a stream that claims more than its container says cannot make the reader allocate or work
// without bound.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace morlo::program {

enum class StreamFormat : std::uint8_t {
    kZlib,     // with zlib's two-byte header and check word
    kDeflate,  // raw deflate
};

struct Inflated {
    std::vector<std::uint8_t> bytes;
    std::string error;  // empty when the stream held exactly `expected` bytes and nothing after
};

// The most a deflate stream can expand (258 bytes from one 2-bit code, and some slack): a
// stated size above this many times the stream's length cannot be true.
inline constexpr std::uint64_t kDeflateMaxRatio = 1032;

Inflated Inflate(std::span<const std::uint8_t> stream, std::uint64_t expected, StreamFormat format);

}  // namespace morlo::program
