#include "image/image_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/failure.h"
#include "platform/page_mapper.h"

namespace morlo::image {
namespace {

// Reads a regular file whole into storage that the read alone fills; answers the bytes read.
std::size_t ReadWhole(int fd, std::size_t size, std::unique_ptr<std::uint8_t[]>& bytes) {
    bytes = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    // The read would fill it a fresh page at a time; mapped in at once they cost less. Faults
    // come no faster for being taken on two threads, so this is not the page mapper's.
    page_mapper::MapInNow(bytes.get(), size);
    std::size_t done = 0;
    while (done < size) {
        ssize_t got = ::read(fd, bytes.get() + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;  // a file that shrank meanwhile reads as the shorter file
}

}  // namespace

void ImageFile::Open(const std::string& path, void (*beforeRead)(std::int64_t size)) {
    Release();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw FileOpenError(path);
    struct stat info {};
    // Only a regular file can be positioned and read as an image.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw FileOpenError(path);
    }
    try {
        if (beforeRead != nullptr) beforeRead(info.st_size);
        size_ = ReadWhole(fd, static_cast<std::size_t>(info.st_size), bytes_);
    } catch (const std::bad_alloc&) {
        ::close(fd);
        throw OutOfMemory();
    }
    fd_ = fd;
    identity_ = IdentityFrom(info);
}

void ImageFile::Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    identity_ = {};
    bytes_.reset();
    size_ = 0;
}

void ImageFile::RequireFits(std::int64_t position, std::int64_t count, std::int64_t recordSize) const {
    if (position < 0 || count < 0) throw ReadError();
    if (count == 0) return;
    std::int64_t available = Size() - position;
    if (available < 0 || (recordSize > 0 && count > available / recordSize)) throw ReadError();
}

}  // namespace morlo::image
