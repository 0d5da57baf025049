/*
 * Opens an image once and serves reads at any offset through the one descriptor it holds until
 * destruction. The size is taken at opening, so a file that shrinks later fails in the read, not
 * in Size.
 */
#include "program/file_source.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morlo::program {

FileSource::FileSource(const std::string& path) {
    // Without O_NONBLOCK the open of a named pipe waits for a writer that may never come.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) throw CannotRead(std::string("cannot open: ") + std::strerror(errno));
    struct stat info {};
    // The destructor does not run when the constructor throws, so the descriptor must be closed
    // here.
    if (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd_);
        throw CannotRead("not a regular file");
    }
    size_ = static_cast<std::uint64_t>(info.st_size);
}

FileSource::~FileSource() { ::close(fd_); }

void FileSource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const {
    std::size_t done = 0;
    // pread may return fewer bytes than asked, so the rest is asked for until the span is full.
    while (done < into.size()) {
        const ssize_t got = ::pread(fd_, into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw CannotRead(std::string("read failed: ") + std::strerror(errno));
        if (got == 0) throw CannotRead("the file was cut short while it was read");
        done += static_cast<std::size_t>(got);
    }
}

}  // namespace morlo::program
