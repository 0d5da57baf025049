#pragma once
// Buffered writes to a file descriptor; a failed write throws EInOutError with its errno.

#include <cstdint>
#include <string>
#include <string_view>

namespace morlo {

// What the run may still write, console and files together; a hostile image could otherwise
// make an output out of all proportion to its size. A write past it stops the run with
// ProgramBreak. Unlimited until set.
void SetOutputAllowance(std::uint64_t bytes);
// Counts bytes against the allowance: every write does, and so may text that is sure to be
// written later.
void SpendOutputAllowance(std::uint64_t bytes);

class FdWriter {
public:
    explicit FdWriter(int fd = -1) : fd_(fd) {}
    void Reset(int fd);
    int Fd() const { return fd_; }
    void Write(std::string_view text);
    void WriteLine(std::string_view text);
    void Flush();
    void Discard() { buffer_.clear(); }

private:
    static constexpr std::size_t kBufferLimit = 1 << 16;
    int fd_;
    std::string buffer_;
};

}  // namespace morlo
