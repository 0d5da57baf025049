#include "embedded/zip_archive.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <zlib.h>

#include "program/inflate.h"

namespace morlo::embedded {
namespace {

constexpr std::uint64_t kEndRecordSize = 22;
constexpr std::uint64_t kLongestComment = 0xFFFF;
constexpr std::size_t kDirectoryEntrySize = 46;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::uint32_t kDirectoryEntryMark = 0x02014B50;
constexpr std::uint32_t kLocalHeaderMark = 0x04034B50;
constexpr std::uint32_t kStored = 0;
constexpr std::uint32_t kDeflated = 8;
constexpr std::uint32_t kEncryptedFlag = 1;
constexpr std::uint32_t kZip64Size = 0xFFFFFFFF;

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

// A file as the central directory states it.
struct DirectoryEntry {
    std::string name;
    std::uint32_t flags = 0;
    std::uint32_t method = 0;
    std::uint32_t crc = 0;
    std::uint32_t storedSize = 0;
    std::uint32_t size = 0;
    std::uint32_t localHeader = 0;  // from the archive's start
};

// Every entry of the directory, in its order; nullopt with `error` set where the directory breaks.
std::optional<std::vector<DirectoryEntry>> ReadDirectory(std::span<const std::uint8_t> directory, std::uint32_t count,
                                                         std::string& error) {
    std::vector<DirectoryEntry> entries;
    std::size_t at = 0;
    for (std::uint32_t k = 0; k < count; ++k) {
        const auto broken = [&](const char* how) {
            error = "its directory entry " + std::to_string(k) + how;
            return std::nullopt;
        };
        const std::size_t left = directory.size() - at;
        const std::uint8_t* p = directory.data() + at;
        if (left < kDirectoryEntrySize) return broken(" runs past the directory");
        const std::size_t entrySize = kDirectoryEntrySize + U16(p + 28) + U16(p + 30) + U16(p + 32);
        if (left < entrySize) return broken(" runs past the directory");
        if (U32(p) != kDirectoryEntryMark) return broken(" is damaged");
        DirectoryEntry& entry = entries.emplace_back();
        entry.name.assign(reinterpret_cast<const char*>(p + kDirectoryEntrySize), U16(p + 28));
        entry.flags = U16(p + 8);
        entry.method = U16(p + 10);
        entry.crc = U32(p + 16);
        entry.storedSize = U32(p + 20);
        entry.size = U32(p + 24);
        entry.localHeader = U32(p + 42);
        at += entrySize;
    }
    return entries;
}

// The entry's bytes, checked against its stated size and CRC; nullopt with `error` set where
// they cannot be had.
std::optional<std::string> ReadEntry(std::span<const std::uint8_t> archive, const DirectoryEntry& entry, std::string& error) {
    if ((entry.flags & kEncryptedFlag) != 0) {
        error = "it is encrypted";
        return std::nullopt;
    }
    if (entry.size == kZip64Size || entry.storedSize == kZip64Size || entry.localHeader == kZip64Size) {
        error = "it is stored in the ZIP64 form";
        return std::nullopt;
    }
    if (entry.method != kStored && entry.method != kDeflated) {
        error = "unknown compression method " + std::to_string(entry.method);
        return std::nullopt;
    }
    const std::uint64_t header = entry.localHeader;
    if (header + kLocalHeaderSize > archive.size() || U32(archive.data() + header) != kLocalHeaderMark) {
        error = "its local header is missing or damaged";
        return std::nullopt;
    }
    const std::uint64_t data = header + kLocalHeaderSize + U16(archive.data() + header + 26) + U16(archive.data() + header + 28);
    if (data + entry.storedSize > archive.size()) {
        error = "its data runs past the archive";
        return std::nullopt;
    }
    const std::span<const std::uint8_t> stored = archive.subspan(data, entry.storedSize);
    std::string bytes;
    if (entry.method == kStored) {
        if (entry.storedSize != entry.size) {
            error = "its sizes differ but it is not compressed";
            return std::nullopt;
        }
        bytes.assign(stored.begin(), stored.end());
    } else {
        const program::Inflated inflated = program::Inflate(stored, entry.size, program::StreamFormat::kDeflate);
        if (!inflated.error.empty()) {
            error = "its stream " + inflated.error;
            return std::nullopt;
        }
        bytes.assign(inflated.bytes.begin(), inflated.bytes.end());
    }
    const auto* start = reinterpret_cast<const Bytef*>(bytes.data());
    if (crc32_z(crc32_z(0, nullptr, 0), start, bytes.size()) != entry.crc) {
        error = "its CRC does not match its data";
        return std::nullopt;
    }
    return bytes;
}

void ReadEntries(std::span<const std::uint8_t> archive, const std::vector<DirectoryEntry>& entries, Collector& collector) {
    for (const DirectoryEntry& entry : entries) {
        if (!entry.name.empty() && entry.name.back() == '/') continue;  // a directory
        if (!collector.Affords(entry.name, entry.size)) continue;
        std::string error;
        if (std::optional<std::string> bytes = ReadEntry(archive, entry, error))
            collector.Add(entry.name, std::move(*bytes));
        else
            collector.Warn("embedded file \"" + entry.name + "\" left out: " + error);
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
    std::vector<std::uint8_t> bytes(end->at - archiveStart);
    source.ReadAt(archiveStart, bytes);
    const std::span<const std::uint8_t> archive(bytes);
    std::string error;
    const std::optional<std::vector<DirectoryEntry>> entries =
        ReadDirectory(archive.subspan(end->directoryOffset, end->directorySize), end->entries, error);
    if (!entries) {
        collector.Warn("the embedded ZIP archive cannot be read: " + error);
        return;
    }
    ReadEntries(archive, *entries, collector);
}

}  // namespace morlo::embedded
