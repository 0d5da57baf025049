#pragma once
// Source files embedded in test images as compilers do it: a ZIP archive appended after the
// sections, made with minizip, or the older table at the header's ofsfiles.

#include <cstdint>
#include <string>
#include <vector>

namespace morlo::test {

struct NamedFile {
    std::string name;
    std::string bytes;
};

// A ZIP archive of the files, deflated.
std::vector<std::uint8_t> ZipArchive(const std::vector<NamedFile>& files);

// The 22-byte empty archive fteqcc appends to every image.
std::vector<std::uint8_t> EmptyZipArchive();

struct TableEntry {
    NamedFile file;
    std::int32_t method = 0;  // 0 stored, 1 XOR 0xA5, 2 zlib, 8 raw deflate
};

// Appends the entries' data and the table to an image with FTE's longer header, and points the
// header's ofsfiles at the table; answers the table's offset.
std::uint32_t AppendFileTable(std::vector<std::uint8_t>& image, const std::vector<TableEntry>& entries);

}  // namespace morlo::test
