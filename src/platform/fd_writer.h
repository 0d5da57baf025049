#pragma once
// Buffered writes to a file descriptor; a failed write throws EInOutError with its errno.

#include <string>
#include <string_view>

namespace morlo {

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
