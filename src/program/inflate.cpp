/*
 * Inflates one whole stream into a buffer sized beforehand and reports each mismatch as text in
 * the result instead of throwing. Inflate first weighs the stated size against the stream's
 * length, then feeds zlib input and output in pieces until it stops, and last checks that output
 * and input both came out even. Callers must look at `error` before using `bytes`, which may be
 * full-sized but only partly filled after a failure.
 */
#include "program/inflate.h"

#include <algorithm>

#include <zlib.h>

namespace morlo::program {
namespace {

// zlib counts in uInt; sections are fed to it in pieces of at most this size.
constexpr std::uint64_t kPiece = 1u << 30;

class Stream {
public:
    explicit Stream(StreamFormat format) {
        // A negative window size tells zlib to expect raw deflate, with no header or check word.
        ok_ = inflateInit2(&z_, format == StreamFormat::kZlib ? MAX_WBITS : -MAX_WBITS) == Z_OK;
    }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    ~Stream() {
        if (ok_) inflateEnd(&z_);
    }

    bool Ok() const { return ok_; }
    z_stream& Z() { return z_; }

private:
    z_stream z_{};
    bool ok_ = false;
};

std::string Describe(const z_stream& z, int status) {
    if (z.msg != nullptr) return z.msg;
    return "zlib status " + std::to_string(status);
}

}  // namespace

Inflated Inflate(std::span<const std::uint8_t> stream, std::uint64_t expected, StreamFormat format) {
    Inflated result;
    // Checked before the resize, so a false size allocates nothing: 10 compressed bytes allow at
    // most 10 * 1032 + 64 = 10384.
    if (expected > stream.size() * kDeflateMaxRatio + 64) {
        result.error = "states " + std::to_string(expected) + " bytes, more than " +
                       std::to_string(stream.size()) + " compressed bytes can hold";
        return result;
    }
    Stream inflater(format);
    if (!inflater.Ok()) {
        result.error = "zlib could not start";
        return result;
    }
    z_stream& z = inflater.Z();
    result.bytes.resize(expected);
    std::uint64_t consumed = 0;
    std::uint8_t beyond = 0;  // where output past `expected` would land
    int status = Z_OK;
    while (status == Z_OK) {
        if (z.avail_in == 0 && consumed < stream.size()) {
            z.next_in = const_cast<Bytef*>(stream.data() + consumed);
            z.avail_in = static_cast<uInt>(std::min(kPiece, stream.size() - consumed));
            consumed += z.avail_in;
        }
        const std::uint64_t produced = z.total_out;
        if (z.avail_out == 0) {
            if (produced < expected) {
                z.next_out = result.bytes.data() + produced;
                z.avail_out = static_cast<uInt>(std::min(kPiece, expected - produced));
            } else {
                // With the buffer full, zlib still needs room to reach the end of the stream. If 5
                // bytes are expected, a sixth lands here and lifts total_out to 6, while a stream
                // of exactly 5 ends without touching it.
                z.next_out = &beyond;
                z.avail_out = 1;
            }
        }
        const bool lastInput = consumed == stream.size();
        status = inflate(&z, Z_NO_FLUSH);
        if (z.total_out > expected) {
            result.error = "inflates to more than " + std::to_string(expected) + " bytes";
            return result;
        }
        // No progress with all input used up means the stream stops before its end mark.
        if (status == Z_BUF_ERROR && lastInput && z.avail_in == 0) {
            result.error = "stream is cut short after " + std::to_string(z.total_out) + " of " +
                           std::to_string(expected) + " bytes";
            return result;
        }
    }
    if (status != Z_STREAM_END) {
        result.error = "is not a valid stream (" + Describe(z, status) + ")";
    } else if (z.total_out < expected) {
        result.error = "inflates to " + std::to_string(z.total_out) + " bytes, not " + std::to_string(expected);
    } else if (z.avail_in != 0 || consumed < stream.size()) {
        result.error = "has " + std::to_string(z.avail_in + (stream.size() - consumed)) +
                       " bytes after the end of its stream";
    }
    return result;
}

}  // namespace morlo::program
