/*
 * Makes zip archives as byte vectors and appends a table of files to an image. AppendFileTable
 * writes each file's data first, collecting records that hold the offsets, then adds the table and
 * patches its position into the image's first 64 bytes, which must already exist.
 */
#include "support/embedded_writer.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <minizip/zip.h>
#include <zlib.h>

#include "support/run_capture.h"

namespace morlo::test {
namespace {

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    // Lowest byte first on any host: 0x01020304 becomes 04 03 02 01.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::vector<std::uint8_t> Deflated(const std::string& text, bool zlibHeader) {
    z_stream z{};
    // Negative window bits make zlib write a raw deflate stream, without its header and checksum.
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, zlibHeader ? MAX_WBITS : -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    // The bound depends on the settings made above; with this much room one deflate call with
    // Z_FINISH can complete the stream.
    std::vector<std::uint8_t> out(deflateBound(&z, text.size()));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

}  // namespace

std::vector<std::uint8_t> ZipArchive(const std::vector<NamedFile>& files) {
    // minizip writes archives to files only.
    const TempDir dir;
    const std::string path = (dir.Path() / "archive.zip").string();
    zipFile archive = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (archive == nullptr) throw std::runtime_error("minizip cannot make an archive");
    for (const NamedFile& file : files) {
        zipOpenNewFileInZip64(archive, file.name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_DEFAULT_COMPRESSION, 0);
        zipWriteInFileInZip(archive, file.bytes.data(), static_cast<unsigned>(file.bytes.size()));
        zipCloseFileInZip(archive);
    }
    // Closing writes the central directory, so the file is read back only afterwards.
    zipClose(archive, nullptr);
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::uint8_t> EmptyZipArchive() {
    // An end of central directory record without a comment is 22 bytes; after the signature, zeros
    // state no entries.
    std::vector<std::uint8_t> record(22, 0);
    const std::uint8_t signature[] = {'P', 'K', 5, 6};
    std::copy_n(signature, 4, record.begin());
    return record;
}

std::uint32_t AppendFileTable(std::vector<std::uint8_t>& image, const std::vector<TableEntry>& entries) {
    std::vector<std::uint8_t> table;
    Put32(table, static_cast<std::uint32_t>(entries.size()));
    for (const TableEntry& entry : entries) {
        std::vector<std::uint8_t> stored(entry.file.bytes.begin(), entry.file.bytes.end());
        // The same XOR restores the bytes: 0x41 is stored as 0xE4.
        if (entry.method == 1)
            for (std::uint8_t& b : stored) b ^= 0xA5;
        // Method 2 gets the zlib header and 8 the raw stream; methods other than 1, 2 and 8 store
        // the bytes unchanged.
        if (entry.method == 2 || entry.method == 8) stored = Deflated(entry.file.bytes, entry.method == 2);
        // Taken before the insert, so it is where this entry's data begins.
        const auto dataOffset = static_cast<std::uint32_t>(image.size());
        image.insert(image.end(), stored.begin(), stored.end());
        std::vector<std::uint8_t> record(128, 0);
        // A shorter name is padded with zeros; one of 128 bytes or more fills the field with no
        // terminator.
        std::copy_n(entry.file.name.begin(), std::min<std::size_t>(entry.file.name.size(), 128), record.begin());
        // Four words follow the name, making a record 144 bytes, so two entries give a table of 4
        // + 2 * 144 = 292.
        for (std::uint32_t word : {static_cast<std::uint32_t>(entry.file.bytes.size()),
                                   static_cast<std::uint32_t>(stored.size()), static_cast<std::uint32_t>(entry.method),
                                   dataOffset})
            Put32(record, word);
        table.insert(table.end(), record.begin(), record.end());
    }
    const auto tableOffset = static_cast<std::uint32_t>(image.size());
    image.insert(image.end(), table.begin(), table.end());
    // An offset of 0x1234 puts 0x34 at 60, 0x12 at 61 and zeros at 62 and 63.
    for (int i = 0; i < 4; ++i) image[60 + i] = static_cast<std::uint8_t>(tableOffset >> (8 * i));
    return tableOffset;
}

}  // namespace morlo::test
