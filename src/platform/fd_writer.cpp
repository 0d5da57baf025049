#include "platform/fd_writer.h"

#include <cerrno>
#include <unistd.h>

#include "platform/failure.h"

namespace morlo {
namespace {
std::uint64_t outputAllowance = UINT64_MAX;
}

void SetOutputAllowance(std::uint64_t bytes) { outputAllowance = bytes; }

void SpendOutputAllowance(std::uint64_t bytes) {
    if (bytes > outputAllowance) throw ProgramBreak();
    outputAllowance -= bytes;
}

void FdWriter::Reset(int fd) {
    fd_ = fd;
    buffer_.clear();
}

void FdWriter::Write(std::string_view text) {
    SpendOutputAllowance(text.size());
    buffer_.append(text);
    if (buffer_.size() >= kBufferLimit) Flush();
}

void FdWriter::WriteLine(std::string_view text) {
    SpendOutputAllowance(text.size() + 2);
    buffer_.append(text);
    buffer_.append("\r\n");
    if (buffer_.size() >= kBufferLimit) Flush();
}

void FdWriter::Flush() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
        ssize_t written = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            int error = written < 0 ? errno : ENOSPC;
            buffer_.clear();
            throw InOutError(error);
        }
        done += static_cast<std::size_t>(written);
    }
    buffer_.clear();
}

}  // namespace morlo
