#pragma once
// An image file read piece by piece, so that memory follows what its sections cover rather
// than the file's size.

#include <cstdint>
#include <stdexcept>
#include <string>

#include "program/program.h"

namespace morlo::program {

// The file cannot be opened, is not a regular file, or a read of it fails.
class CannotRead : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class FileSource : public ByteSource {
public:
    explicit FileSource(const std::string& path);
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    ~FileSource() override;

    std::uint64_t Size() const override { return size_; }
    void ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const override;

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

}  // namespace morlo::program
