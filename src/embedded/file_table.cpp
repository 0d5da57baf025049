/*
 * Reads a counted table of fixed-size records and hands each unpacked file to the Collector.
 * ReadFileTable checks that the whole table fits in the source before it reads the records; Unpack
 * then checks a record's data range, asks the Collector for room and decodes by method. A bad
 * table ends the reading with one warning, while a bad record costs only its own file.
 */
#include "embedded/file_table.h"

#include <cstring>
#include <optional>
#include <span>

#include "program/inflate.h"

namespace morlo::embedded {
namespace {

// The 128-byte name and four 32-bit numbers: 128 + 4 * 4 = 144.
constexpr std::uint64_t kRecordSize = 144;
constexpr std::size_t kNameSize = 128;
constexpr std::uint8_t kXorKey = 0xA5;

// Assembles the number from its lowest byte up, whatever the host's byte order; FF FF FF FF gives
// -1.
std::int32_t I32(const std::uint8_t* p) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                     (static_cast<std::uint32_t>(p[2]) << 16) |
                                     (static_cast<std::uint32_t>(p[3]) << 24));
}

struct Entry {
    std::string name;
    std::int32_t size, storedSize, method, offset;
};

// The entry's bytes as the method gives them; empty with a warning when they cannot be had.
std::optional<std::string> Unpack(const program::ByteSource& source, const Entry& e, Collector& collector) {
    const auto refuse = [&](const std::string& why) {
        collector.Warn("embedded file \"" + e.name + "\" left out: " + why);
        return std::nullopt;
    };
    // Negative values are refused before the casts: an offset of -1 with 1 stored byte would
    // otherwise wrap to 0 and pass. Two non-negative 32-bit values cannot wrap a 64-bit sum.
    if (e.size < 0 || e.storedSize < 0 || e.offset < 0 ||
        static_cast<std::uint64_t>(e.offset) + static_cast<std::uint64_t>(e.storedSize) > source.Size())
        return refuse("its data (offset " + std::to_string(e.offset) + ", " + std::to_string(e.storedSize) +
                      " bytes) lies outside the file");
    // Asked before anything is read or inflated, so an oversized claim takes no memory.
    if (!collector.Affords(e.name, static_cast<std::uint64_t>(e.size))) return std::nullopt;
    std::vector<std::uint8_t> stored(static_cast<std::size_t>(e.storedSize));
    source.ReadAt(static_cast<std::uint64_t>(e.offset), stored);
    switch (e.method) {
        case 0:
        case 1: {
            if (e.size != e.storedSize) return refuse("its sizes differ but it is not compressed");
            std::string bytes(stored.begin(), stored.end());
            // XOR undoes itself: 'a' (61) is stored as C4, and C4 ^ A5 gives 61 back.
            if (e.method == 1)
                for (char& c : bytes) c = static_cast<char>(c ^ kXorKey);
            return bytes;
        }
        case 2:
        case 8: {
            const program::Inflated inflated = program::Inflate(
                stored, static_cast<std::uint64_t>(e.size),
                e.method == 2 ? program::StreamFormat::kZlib : program::StreamFormat::kDeflate);
            if (!inflated.error.empty()) return refuse("its stream " + inflated.error);
            return std::string(inflated.bytes.begin(), inflated.bytes.end());
        }
        default: return refuse("unknown storage method " + std::to_string(e.method));
    }
}

}  // namespace

void ReadFileTable(const program::ByteSource& source, std::uint32_t tableOffset, Collector& collector) {
    const std::uint64_t start = tableOffset;
    if (start + 4 > source.Size()) {
        collector.Warn("the embedded file table at offset " + std::to_string(start) + " lies outside the file");
        return;
    }
    std::uint8_t countBytes[4];
    source.ReadAt(start, countBytes);
    const std::int32_t count = I32(countBytes);
    // The check above keeps the subtraction from wrapping. In a 300-byte file with the table at 4,
    // 292 bytes are left: two records (288) fit, three (432) do not.
    if (count < 0 || static_cast<std::uint64_t>(count) * kRecordSize > source.Size() - start - 4) {
        collector.Warn("the embedded file table at offset " + std::to_string(start) + " states " +
                       std::to_string(count) + " files, which do not fit in the file");
        return;
    }
    std::vector<std::uint8_t> records(static_cast<std::size_t>(count) * kRecordSize);
    source.ReadAt(start + 4, records);
    for (std::size_t at = 0; at < records.size(); at += kRecordSize) {
        const std::uint8_t* r = records.data() + at;
        const char* name = reinterpret_cast<const char*>(r);
        // A name may fill its 128 bytes with no zero, so the search for its end is bounded.
        Entry entry{std::string(name, strnlen(name, kNameSize)), I32(r + 128), I32(r + 132), I32(r + 136),
                    I32(r + 140)};
        if (std::optional<std::string> bytes = Unpack(source, entry, collector))
            collector.Add(entry.name, std::move(*bytes));
    }
}

}  // namespace morlo::embedded
