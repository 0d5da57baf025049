#include "platform/fd_writer.h"

#include <cerrno>
#include <string>
#include <unistd.h>

#include "platform/failure.h"

namespace morlo {
namespace {

void WriteAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) throw InOutError(written < 0 ? errno : ENOSPC);
        done += static_cast<std::size_t>(written);
    }
}

}  // namespace

void SetOutputAllowance(std::uint64_t bytes) { output_allowance::left = bytes; }

void output_allowance::Exceeded() { throw ProgramBreak(); }

void FdWriter::Reset(int fd) {
    fd_ = fd;
    used_ = 0;
}

void FdWriter::WriteThrough(std::string_view text, std::string_view end) {
    std::string whole(buffer_.get(), used_);
    whole += text;
    whole += end;
    used_ = 0;
    WriteAll(fd_, whole);
}

void FdWriter::Flush() {
    const std::size_t used = used_;
    used_ = 0;
    WriteAll(fd_, {buffer_.get(), used});
}

}  // namespace morlo
