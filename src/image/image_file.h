#pragma once
// The open image file. Its bytes are read into memory once; every read names an absolute
// position and a length, and one that runs outside the file fails as a short read would.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/file_identity.h"

namespace morlo::image {

class ImageFile {
public:
    // Opens the file, or throws FileOpenError with the path; tells `beforeRead`, if given, the
    // file's size before its bytes are read.
    void Open(const std::string& path, void (*beforeRead)(std::int64_t size) = nullptr);
    void Release();
    bool IsOpen() const { return fd_ >= 0; }
    const FileIdentity& Identity() const { return identity_; }
    std::int64_t Size() const { return static_cast<std::int64_t>(size_); }

    // The `length` bytes at `position`, or ReadError when they are not all in the file.
    std::span<const std::uint8_t> Read(std::int64_t position, std::int64_t length) const {
        // Statements are read one by one: the common case is checked here, the rest below.
        if (position < 0 || length <= 0 || length > Size() - position) RequireFits(position, length, 1);
        return {bytes_.get() + position, static_cast<std::size_t>(length)};
    }
    // Fails like a read when `count` records of `recordSize` bytes do not fit from `position`.
    void RequireFits(std::int64_t position, std::int64_t count, std::int64_t recordSize) const;

private:
    int fd_ = -1;
    FileIdentity identity_;
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::size_t size_ = 0;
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
