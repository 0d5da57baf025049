#include "embedded/zip_archive.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <zip.h>

namespace morlo::embedded {
namespace {

constexpr std::uint64_t kEndRecordSize = 22;
constexpr std::uint64_t kLongestComment = 0xFFFF;
constexpr std::size_t kReadPiece = 64 * 1024;

std::uint32_t U16(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0] | (p[1] << 8)); }
std::uint32_t U32(const std::uint8_t* p) {
    return U16(p) | (U16(p + 2) << 16);
}

// The end-of-central-directory record, as far as finding the archive needs it.
struct EndRecord {
    std::uint64_t at = 0;
    std::uint32_t entries = 0;
    std::uint32_t directorySize = 0;
    std::uint32_t directoryOffset = 0;
};

// The last end record whose comment runs exactly to the end of the file, not before `from`.
std::optional<EndRecord> FindEndRecord(const program::ByteSource& source, std::uint64_t from) {
    const std::uint64_t size = source.Size();
    if (size < kEndRecordSize || from > size - kEndRecordSize) return std::nullopt;
    const std::uint64_t tailStart = std::max(from, size - std::min(size, kEndRecordSize + kLongestComment));
    std::vector<std::uint8_t> tail(size - tailStart);
    source.ReadAt(tailStart, tail);
    for (std::uint64_t i = tail.size() - kEndRecordSize + 1; i-- > 0;) {
        const std::uint8_t* p = tail.data() + i;
        if (p[0] != 'P' || p[1] != 'K' || p[2] != 5 || p[3] != 6) continue;
        if (i + kEndRecordSize + U16(p + 20) != tail.size()) continue;
        return EndRecord{tailStart + i, U16(p + 10), U32(p + 12), U32(p + 16)};
    }
    return std::nullopt;
}

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

std::string ArchiveError(zip_t* archive) { return zip_strerror(archive); }

// Reads the entry up to its stated size and makes sure nothing follows; libzip checks its CRC
// when it reaches the end.
std::optional<std::string> ReadEntry(zip_t* archive, zip_uint64_t index, std::uint64_t size, std::string& error) {
    const std::unique_ptr<zip_file_t, EntryCloser> file(zip_fopen_index(archive, index, 0));
    if (!file) {
        error = ArchiveError(archive);
        return std::nullopt;
    }
    std::string bytes(size, '\0');
    std::uint64_t done = 0;
    while (done < size) {
        const zip_int64_t got = zip_fread(file.get(), bytes.data() + done, std::min<std::uint64_t>(kReadPiece, size - done));
        if (got <= 0) {
            error = got < 0 ? zip_file_strerror(file.get()) : "it ends before its stated size";
            return std::nullopt;
        }
        done += static_cast<std::uint64_t>(got);
    }
    char beyond = 0;
    const zip_int64_t extra = zip_fread(file.get(), &beyond, 1);
    if (extra != 0) {
        error = extra < 0 ? zip_file_strerror(file.get()) : "it holds more than its stated size";
        return std::nullopt;
    }
    return bytes;
}

void ReadEntries(zip_t* archive, Collector& collector) {
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, index, 0, &stat) != 0 || (stat.valid & ZIP_STAT_NAME) == 0 ||
            (stat.valid & ZIP_STAT_SIZE) == 0) {
            collector.Warn("embedded archive entry " + std::to_string(i) + " left out: " + ArchiveError(archive));
            continue;
        }
        const std::string name = stat.name;
        if (!name.empty() && name.back() == '/') continue;  // a directory
        if (!collector.Affords(name, stat.size)) continue;
        std::string error;
        if (std::optional<std::string> bytes = ReadEntry(archive, index, stat.size, error))
            collector.Add(name, std::move(*bytes));
        else
            collector.Warn("embedded file \"" + name + "\" left out: " + error);
    }
}

}  // namespace

void ReadZipArchive(const program::ByteSource& source, std::uint64_t sectionsEnd, Collector& collector) {
    const std::optional<EndRecord> end = FindEndRecord(source, sectionsEnd);
    if (!end || end->entries == 0) return;
    // The directory stands right before the end record; what its stated offset leaves before
    // it is whatever the archive was appended to (zero when its offsets count from the file's
    // start).
    const std::uint64_t directoryEnd = static_cast<std::uint64_t>(end->directoryOffset) + end->directorySize;
    if (directoryEnd > end->at) {
        collector.Warn("the embedded ZIP archive's directory does not fit before its end record");
        return;
    }
    const std::uint64_t archiveStart = end->at - directoryEnd;
    std::vector<std::uint8_t> bytes(source.Size() - archiveStart);
    source.ReadAt(archiveStart, bytes);

    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    std::unique_ptr<zip_t, ArchiveCloser> archive;
    if (buffer != nullptr) {
        archive.reset(zip_open_from_source(buffer, ZIP_RDONLY, &error));
        if (!archive) zip_source_free(buffer);
    }
    if (!archive) {
        collector.Warn(std::string("the embedded ZIP archive cannot be read: ") + zip_error_strerror(&error));
        zip_error_fini(&error);
        return;
    }
    zip_error_fini(&error);
    ReadEntries(archive.get(), collector);
}

}  // namespace morlo::embedded
