/*
 * Finds an archive at the end of the source, copies it into memory and walks its entries with
 * minizip. ReadZipArchive works out the archive's start from the record FindEndRecord returns, and
 * the callbacks let minizip read the copy through a MemoryFile. ReadEntries asks the Collector for
 * room before ReadEntry unpacks an entry. Damage to one entry gives a warning and the walk goes
 * on; damage to the directory ends it, keeping the files already added.
 */
#include "embedded/zip_archive.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <minizip/unzip.h>

namespace morlo::embedded {
namespace {

constexpr std::uint64_t kEndRecordSize = 22;
// The comment's length is a 16-bit field, so the end record starts at most 22 + 65535 = 65557
// bytes before the end.
constexpr std::uint64_t kLongestComment = 0xFFFF;
constexpr std::size_t kReadPiece = 64 * 1024;
// ZIP stores a name's length in 16 bits.
constexpr std::size_t kLongestName = 0xFFFF;
constexpr uLong kEncrypted = 1;  // general purpose flag bit 0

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
    // The size test comes first, as the subtraction would wrap on a source under 22 bytes.
    if (size < kEndRecordSize || from > size - kEndRecordSize) return std::nullopt;
    const std::uint64_t tailStart = std::max(from, size - std::min(size, kEndRecordSize + kLongestComment));
    std::vector<std::uint8_t> tail(size - tailStart);
    source.ReadAt(tailStart, tail);
    // Searches backwards. The condition tests i before lowering it, so a 30-byte tail starts with
    // i = 8 and ends with i = 0.
    for (std::uint64_t i = tail.size() - kEndRecordSize + 1; i-- > 0;) {
        const std::uint8_t* p = tail.data() + i;
        if (p[0] != 'P' || p[1] != 'K' || p[2] != 5 || p[3] != 6) continue;
        // The signature can also occur inside other data, so the comment length must agree: in a
        // 30-byte tail with i = 3 it has to be 5.
        if (i + kEndRecordSize + U16(p + 20) != tail.size()) continue;
        return EndRecord{tailStart + i, U16(p + 10), U32(p + 12), U32(p + 16)};
    }
    return std::nullopt;
}

// The archive's bytes as a file that minizip reads through its I/O callbacks.
struct MemoryFile {
    const std::vector<std::uint8_t>* bytes = nullptr;
    std::uint64_t position = 0;
};

// minizip passes in the opaque pointer from the callback table, here the MemoryFile, and hands
// what is returned to the other callbacks as their stream.
voidpf OpenMemory(voidpf opaque, const void*, int) { return opaque; }

uLong ReadMemory(voidpf, voidpf stream, void* buffer, uLong size) {
    auto& file = *static_cast<MemoryFile*>(stream);
    // Zero at the end, so a read there copies nothing and returns 0; a smaller remainder gives a
    // short read.
    const std::uint64_t left = file.bytes->size() - std::min<std::uint64_t>(file.position, file.bytes->size());
    const auto count = static_cast<uLong>(std::min<std::uint64_t>(size, left));
    std::copy_n(file.bytes->data() + file.position, count, static_cast<std::uint8_t*>(buffer));
    file.position += count;
    return count;
}

uLong WriteNothing(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T TellMemory(voidpf, voidpf stream) { return static_cast<MemoryFile*>(stream)->position; }

long SeekMemory(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto& file = *static_cast<MemoryFile*>(stream);
    const std::uint64_t size = file.bytes->size();
    std::uint64_t base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR) base = file.position;
    else if (origin == ZLIB_FILEFUNC_SEEK_END) base = size;
    // Compared by subtraction so that no sum can wrap. With size 100 and position 60, an offset of
    // 50 from there fails because 60 > 50, and the position stays put.
    if (offset > size || base > size - offset) return -1;
    file.position = base + offset;
    return 0;
}

// Nothing to release: the bytes and the MemoryFile belong to ReadZipArchive.
int CloseMemory(voidpf, voidpf) { return 0; }
int NoError(voidpf, voidpf) { return 0; }

struct ArchiveCloser {
    void operator()(unzFile archive) const { unzClose(archive); }
};
using Archive = std::unique_ptr<std::remove_pointer_t<unzFile>, ArchiveCloser>;

std::string EntryError(int code) {
    switch (code) {
    case UNZ_CRCERROR: return "its checksum does not match";
    case UNZ_BADZIPFILE: return "its record is damaged";
    case Z_DATA_ERROR: return "its data does not inflate";
    case UNZ_EOF: return "it ends before its stated size";
    default: return "minizip error " + std::to_string(code);
    }
}

// Reads the entry up to its stated size and makes sure nothing follows; closing it checks its
// CRC, which minizip can only do once the whole entry is read.
std::optional<std::string> ReadEntry(unzFile archive, std::uint64_t size, std::string& error) {
    if (const int opened = unzOpenCurrentFile(archive); opened != UNZ_OK) {
        error = EntryError(opened);
        return std::nullopt;
    }
    // ReadEntries has already had this size accepted by the Collector, which bounds the
    // allocation.
    std::string bytes(size, '\0');
    std::uint64_t done = 0;
    int status = UNZ_OK;
    while (done < size) {
        const int got = unzReadCurrentFile(archive, bytes.data() + done,
                                           static_cast<unsigned>(std::min<std::uint64_t>(kReadPiece, size - done)));
        if (got <= 0) {
            // Zero bytes before the stated size means an early end, which minizip does not return
            // as an error, so a code is set here.
            status = got < 0 ? got : UNZ_EOF;
            break;
        }
        done += static_cast<std::uint64_t>(got);
    }
    char beyond = 0;
    if (status == UNZ_OK) {
        const int extra = unzReadCurrentFile(archive, &beyond, 1);
        if (extra > 0) error = "it holds more than its stated size";
        else if (extra < 0) status = extra;
    }
    // Closed on a failed read too, before the walk opens another entry. Its status counts only
    // when nothing failed earlier, so the first cause is the one reported.
    const int closed = unzCloseCurrentFile(archive);
    if (status == UNZ_OK && error.empty() && closed != UNZ_OK) status = closed;
    if (status != UNZ_OK) error = EntryError(status);
    if (!error.empty()) return std::nullopt;
    return bytes;
}

void ReadEntries(unzFile archive, Collector& collector) {
    int status = unzGoToFirstFile(archive);
    int i = 0;
    // One byte above the longest name leaves room for the closing zero; the buffer is reused from
    // entry to entry.
    std::vector<char> name(kLongestName + 1);
    for (; status == UNZ_OK; ++i, status = unzGoToNextFile(archive)) {
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(archive, &info, name.data(), name.size(), nullptr, 0, nullptr, 0) != UNZ_OK) {
            collector.Warn("embedded archive entry " + std::to_string(i) + " left out: its record is damaged");
            continue;
        }
        const std::string entryName(name.data(), std::min<std::size_t>(info.size_filename, kLongestName));
        if (!entryName.empty() && entryName.back() == '/') continue;  // a directory
        if (!collector.Affords(entryName, info.uncompressed_size)) continue;
        if (info.flag & kEncrypted) {
            collector.Warn("embedded file \"" + entryName + "\" left out: it is encrypted");
            continue;
        }
        std::string error;
        if (std::optional<std::string> bytes = ReadEntry(archive, info.uncompressed_size, error))
            collector.Add(entryName, std::move(*bytes));
        else
            collector.Warn("embedded file \"" + entryName + "\" left out: " + error);
    }
    // The loop raises i before it steps to the next entry: a failure after entry 2 leaves i at 3,
    // hence i - 1 in the text.
    if (status != UNZ_END_OF_LIST_OF_FILE)
        collector.Warn(i == 0 ? "the embedded ZIP archive cannot be read: its directory is damaged"
                              : "the embedded ZIP archive's directory is damaged after entry " + std::to_string(i - 1));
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
    // With the end record at 5000, a directory of 200 bytes and a stated offset of 1800, the
    // archive starts at 5000 - 2000 = 3000. Copying from there makes the archive's own offsets
    // count from the copy's first byte.
    const std::uint64_t archiveStart = end->at - directoryEnd;
    std::vector<std::uint8_t> bytes(source.Size() - archiveStart);
    source.ReadAt(archiveStart, bytes);

    // Declared before the archive so that it and the bytes outlive it: on return the archive is
    // closed first.
    MemoryFile file{&bytes};
    zlib_filefunc64_def memory{OpenMemory, ReadMemory, WriteNothing, TellMemory, SeekMemory, CloseMemory, NoError, &file};
    const Archive archive(unzOpen2_64("embedded", &memory));
    if (!archive) {
        collector.Warn("the embedded ZIP archive cannot be read: its directory is damaged");
        return;
    }
    ReadEntries(archive.get(), collector);
}

}  // namespace morlo::embedded
