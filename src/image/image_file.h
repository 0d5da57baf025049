#pragma once
// The open image file. The byte ranges that the run reads are loaded into memory once, so that
// memory follows what the image's sections cover rather than the file's size; every read names
// an absolute position and a length, and one that runs outside the file fails as a short read
// would. What lies outside the loaded ranges is read from the file when asked for.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/file_identity.h"

namespace morlo::image {

// The bytes [begin, end) of the file.
struct ByteRange {
    std::int64_t begin = 0;
    std::int64_t end = 0;
};

class ImageFile {
public:
    // Opens the file, or throws FileOpenError with the path; reads nothing yet.
    void Open(const std::string& path);
    // Loads the parts of the ranges that lie in the file, each byte once however the ranges
    // overlap. A file that shrank meanwhile reads as the shorter file.
    void Load(std::vector<ByteRange> ranges);
    void Release();
    bool IsOpen() const { return fd_ >= 0; }
    const FileIdentity& Identity() const { return identity_; }
    std::int64_t Size() const { return size_; }

    // The `length` bytes at `position`, or ReadError when they are not all in the file. They
    // last until the next Read.
    std::span<const std::uint8_t> Read(std::int64_t position, std::int64_t length) {
        // Statements are read one by one, nearly all from the bytes read last, which lie in the
        // file: that case is checked here, the rest below.
        if (position >= recent_.begin && length > 0 && length <= recent_.end - position)
            return {recent_.bytes + (position - recent_.begin), static_cast<std::size_t>(length)};
        return ReadElsewhere(position, length);
    }
    // Fails like a read when `count` records of `recordSize` bytes do not fit from `position`.
    void RequireFits(std::int64_t position, std::int64_t count, std::int64_t recordSize) const;

private:
    struct Piece {
        std::int64_t begin = 0;
        std::int64_t end = 0;
        std::unique_ptr<std::uint8_t[]> bytes;
    };
    struct View {
        std::int64_t begin = 0;
        std::int64_t end = 0;
        const std::uint8_t* bytes = nullptr;
    };

    // Read outside the bytes read last: from another piece, or from the file.
    std::span<const std::uint8_t> ReadElsewhere(std::int64_t position, std::int64_t length);

    int fd_ = -1;
    FileIdentity identity_;
    std::int64_t size_ = 0;
    std::vector<Piece> pieces_;
    std::vector<std::uint8_t> window_;  // bytes last read from the file outside the pieces
    View recent_;
};

// Little-endian field readers over a record's bytes.
inline std::uint16_t ReadU16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t ReadU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::int32_t ReadI32(const std::uint8_t* p) { return static_cast<std::int32_t>(ReadU32(p)); }

}  // namespace morlo::image
