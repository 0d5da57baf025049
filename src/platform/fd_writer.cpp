#include "platform/fd_writer.h"

#include <algorithm>
#include <cerrno>
#include <sys/uio.h>
#include <unistd.h>
#include <utility>

#include "platform/failure.h"

namespace morlo {
namespace {

// Writes the pieces one after another, each system call taking all that is left of them, so
// that they reach the system as one piece without first being copied into one.
template <std::size_t kPieces>
void WriteAll(int fd, const std::string_view (&pieces)[kPieces]) {
    iovec parts[kPieces];
    std::size_t count = 0;
    for (std::string_view piece : pieces)
        if (!piece.empty()) parts[count++] = {const_cast<char*>(piece.data()), piece.size()};
    std::size_t first = 0;
    while (first < count) {
        ssize_t written = ::writev(fd, parts + first, static_cast<int>(count - first));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) throw InOutError(written < 0 ? errno : ENOSPC);
        for (auto left = static_cast<std::size_t>(written); left > 0;) {
            const std::size_t taken = std::min(left, parts[first].iov_len);
            parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + taken;
            parts[first].iov_len -= taken;
            left -= taken;
            if (parts[first].iov_len == 0) ++first;
        }
    }
}

}  // namespace

void SetOutputAllowance(std::uint64_t bytes) { output_allowance::left = bytes; }

void output_allowance::Exceeded() { throw ProgramBreak(); }

void FdWriter::WriteThrough(std::string_view text, std::string_view end) {
    const std::string_view pieces[] = {{buffer_.get(), std::exchange(used_, 0)}, text, end};
    WriteAll(fd_, pieces);
}

}  // namespace morlo
