#pragma once
// Buffered writes to standard output or to a file; every write is checked and a failed one
// throws InOutError.

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <utility>

#include "platform/short_copy.h"

namespace morlo {

// What the run may still write, console and files together; a hostile image could otherwise
// make an output out of all proportion to its size. A write past it stops the run with
// ProgramBreak. Unlimited until set.
void SetOutputAllowance(std::uint64_t bytes);

namespace output_allowance {
// What is left; changed only through SetOutputAllowance and SpendOutputAllowance.
inline std::uint64_t left = UINT64_MAX;
[[noreturn]] void Exceeded();
}  // namespace output_allowance

// Counts bytes against the allowance: every write does, and so may text that is sure to be
// written later.
inline void SpendOutputAllowance(std::uint64_t bytes) {
    if (bytes > output_allowance::left) output_allowance::Exceeded();
    output_allowance::left -= bytes;
}

// Text goes to the system once kBufferLimit bytes or more are buffered, all of it in one piece.
class FdWriter {
public:
    explicit FdWriter(int fd = -1) : fd_(fd), buffer_(std::make_unique_for_overwrite<char[]>(kBufferLimit)) {}
    // Most pieces are short and leave the buffer below its limit: they are only copied.
    void Write(std::string_view text) {
        SpendOutputAllowance(text.size());
        if (text.size() < kBufferLimit - used_) {
            CopyText(buffer_.get() + used_, text);
            used_ += text.size();
        } else {
            WriteThrough(text, {});
        }
    }
    void WriteLine(std::string_view text) {
        SpendOutputAllowance(text.size() + 2);
        if (text.size() + 2 < kBufferLimit - used_) {
            CopyText(buffer_.get() + used_, text);
            std::memcpy(buffer_.get() + used_ + text.size(), "\r\n", 2);
            used_ += text.size() + 2;
        } else {
            WriteThrough(text, "\r\n");
        }
    }
    // Where text can be put in place while the buffer stays below its limit; it is buffered
    // text only once Keep takes it.
    std::span<char> SpareRoom() { return {buffer_.get() + used_, kBufferLimit - 1 - used_}; }
    // Takes the first `bytes` of the spare room, as a Write of them would.
    void Keep(std::size_t bytes) {
        SpendOutputAllowance(bytes);
        used_ += bytes;
    }
    void Flush() { WriteThrough({}, {}); }
    void Discard() { used_ = 0; }
    // From now on the text goes to `fd`; what is buffered is dropped. Answers the descriptor
    // the text went to before.
    int Reset(int fd) {
        used_ = 0;
        return std::exchange(fd_, fd);
    }

private:
    static constexpr std::size_t kBufferLimit = 1 << 16;
    // Hands the buffer, then `text` and `end`, to the system as one piece; the buffer is
    // empty from then on, even when the write fails.
    void WriteThrough(std::string_view text, std::string_view end);

    int fd_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
};

}  // namespace morlo
