#include "image/image_file.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/failure.h"

namespace morlo::image {
namespace {

// What a read outside the loaded ranges takes from the file at once: code that runs on past its
// section is read a statement at a time.
constexpr std::int64_t kWindowSize = 64 * 1024;

// Reads what the file holds of the `size` bytes at `position`; answers how many that is.
std::int64_t ReadAt(int fd, std::int64_t position, std::uint8_t* bytes, std::int64_t size) {
    std::int64_t done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, bytes + done, static_cast<std::size_t>(size - done), position + done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += got;
    }
    return done;
}

// The ranges cut to [0, size), in file order, those that overlap or touch joined.
std::vector<ByteRange> Joined(std::vector<ByteRange> ranges, std::int64_t size) {
    for (ByteRange& range : ranges) {
        range.begin = std::max<std::int64_t>(range.begin, 0);
        range.end = std::min(range.end, size);
    }
    std::erase_if(ranges, [](const ByteRange& range) { return range.begin >= range.end; });
    std::sort(ranges.begin(), ranges.end(), [](const ByteRange& a, const ByteRange& b) { return a.begin < b.begin; });
    std::vector<ByteRange> joined;
    for (const ByteRange& range : ranges) {
        if (!joined.empty() && range.begin <= joined.back().end)
            joined.back().end = std::max(joined.back().end, range.end);
        else
            joined.push_back(range);
    }
    return joined;
}

}  // namespace

void ImageFile::Open(const std::string& path) {
    Release();
    // Non-blocking, or the open of a named pipe would wait for a writer before the check below.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) throw FileOpenError(path);
    struct stat info {};
    // Only a regular file can be positioned and read as an image; it is read blocking again.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ::fcntl(fd, F_SETFL, 0) != 0) {
        ::close(fd);
        throw FileOpenError(path);
    }
    fd_ = fd;
    identity_ = IdentityFrom(info);
    size_ = info.st_size;
}

void ImageFile::Load(std::vector<ByteRange> ranges) {
    recent_ = {};  // it may reach past a file that shrank
    for (const ByteRange& range : Joined(std::move(ranges), size_)) {
        const std::int64_t wanted = range.end - range.begin;
        auto bytes = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(wanted));
        const std::int64_t end = range.begin + ReadAt(fd_, range.begin, bytes.get(), wanted);
        if (end > range.begin) pieces_.push_back({range.begin, end, std::move(bytes)});
        if (end < range.end) {
            // The file shrank: what follows is not in it.
            size_ = end;
            for (Piece& piece : pieces_) piece.end = std::min(piece.end, size_);
            return;
        }
    }
}

void ImageFile::Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    identity_ = {};
    size_ = 0;
    pieces_.clear();
    window_.clear();
    recent_ = {};
}

void ImageFile::RequireFits(std::int64_t position, std::int64_t count, std::int64_t recordSize) const {
    if (position < 0 || count < 0) throw ReadError();
    if (count == 0) return;
    std::int64_t available = Size() - position;
    if (available < 0 || (recordSize > 0 && count > available / recordSize)) throw ReadError();
}

std::span<const std::uint8_t> ImageFile::ReadElsewhere(std::int64_t position, std::int64_t length) {
    if (position < 0 || length <= 0 || length > Size() - position) RequireFits(position, length, 1);
    if (length == 0) return {};
    const auto holds = [&](const Piece& piece) { return position >= piece.begin && position + length <= piece.end; };
    if (auto piece = std::find_if(pieces_.begin(), pieces_.end(), holds); piece != pieces_.end()) {
        recent_ = {piece->begin, piece->end, piece->bytes.get()};
    } else {
        recent_ = {};  // the window may move
        window_.resize(static_cast<std::size_t>(std::min(std::max(length, kWindowSize), size_ - position)));
        const std::int64_t got = ReadAt(fd_, position, window_.data(), static_cast<std::int64_t>(window_.size()));
        if (got < length) throw ReadError();  // the file shrank
        recent_ = {position, position + got, window_.data()};
    }
    return {recent_.bytes + (position - recent_.begin), static_cast<std::size_t>(length)};
}

}  // namespace morlo::image
