#include "image/image.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "image/slot_table.h"
#include "platform/failure.h"

namespace morlo::image {

std::string inputPath;
ImageFile inputStream;
ProgsHeader header;
FunctionRecords functionRecords;
GlobalWords globalValues;
std::string_view loadedStrings;

namespace {

// The rest of the string table: the appended texts, each with its zero byte. A lookup of a
// last string without one runs on into the first appended text, so for such a section this
// holds a copy of it too, and the table is one piece.
std::vector<char> stringTail;

// Every read of a vector as a float appends the vector's name, which may run to the end of a
// big table: the appended texts may total this much, so that a hostile image cannot use up
// memory on copies of one name.
constexpr std::size_t kMaxAppendedText = std::size_t{64} << 20;

ProgsHeader ReadHeader() {
    auto bytes = inputStream.Read(0, kHeaderSize);
    std::int32_t words[15];
    for (int i = 0; i < 15; ++i) words[i] = ReadI32(bytes.data() + 4 * i);
    ProgsHeader h;
    h.version = words[0];
    h.crc = words[1];
    SectionRef* sections[] = {&h.statements, &h.globalDefs, &h.fieldDefs,
                              &h.functions,  &h.strings,    &h.globals};
    for (int n = 0; n < 6; ++n) *sections[n] = {words[2 + 2 * n], words[3 + 2 * n]};
    h.entityFields = words[14];
    return h;
}

constexpr std::int64_t kFunctionRecordSize = sectionRecordSizes[kFunctions];

// Function records (section 4) in file order.
void ReadFunctionRecords() {
    const SectionRef& ref = header.functions;
    if (ref.count < 0) throw ListError();
    inputStream.RequireFits(ref.offset, ref.count, kFunctionRecordSize);
    functionRecords.ReadFrom(ref.count == 0 ? std::span<const std::uint8_t>()
                                            : inputStream.Read(ref.offset, ref.count * kFunctionRecordSize));
}

void ReadStringSection() {
    const SectionRef& ref = header.strings;
    inputStream.RequireFits(ref.offset, ref.count, 1);
    if (ref.count == 0) return;
    auto bytes = inputStream.Read(ref.offset, ref.count);
    const std::string_view section(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (section.back() == '\0') {
        loadedStrings = section;
        return;
    }
    try {
        stringTail.assign(section.begin(), section.end());
    } catch (const std::bad_alloc&) {
        throw StreamError();
    }
}

void ReadGlobalValues() {
    const SectionRef& ref = header.globals;
    inputStream.RequireFits(ref.offset, ref.count, 4);
    globalValues.ReadFrom(ref.count == 0 ? std::span<const std::uint8_t>()
                                         : inputStream.Read(ref.offset, std::int64_t{ref.count} * 4));
}

// The little-endian bytes of a word, as a file holds them.
void PutU32(std::uint8_t* p, std::uint32_t word) {
    for (std::size_t byte = 0; byte < 4; ++byte) p[byte] = static_cast<std::uint8_t>(word >> (8 * byte));
}

}  // namespace

void FunctionRecords::ReadFrom(std::span<const std::uint8_t> bytes) {
    ownBytes_.clear();
    bytes_ = bytes.data();
    count_ = bytes.size() / kRecordSize;
    returnTypes_.resize(count_);
    for (std::size_t n = 0; n < count_; ++n) returnTypes_[n] = bytes_[kRecordSize * n + kReturnTypeAt];
}

FunctionRecords& FunctionRecords::operator=(const std::vector<FunctionRecord>& records) {
    std::vector<std::uint8_t> bytes(kRecordSize * records.size());
    for (std::size_t n = 0; n < records.size(); ++n) {
        const FunctionRecord& r = records[n];
        std::uint8_t* p = bytes.data() + kRecordSize * n;
        PutU32(p, static_cast<std::uint32_t>(r.firstStatement));
        PutU32(p + 4, static_cast<std::uint32_t>(r.paramStart));
        PutU32(p + 8, static_cast<std::uint32_t>(r.localCount));
        PutU32(p + kReturnTypeAt, r.returnType);
        PutU32(p + 16, static_cast<std::uint32_t>(r.nameOffset));
        PutU32(p + 20, static_cast<std::uint32_t>(r.fileNameOffset));
        PutU32(p + 24, static_cast<std::uint32_t>(r.paramCount));
        std::memcpy(p + 28, r.paramSizes.data(), r.paramSizes.size());
    }
    ReadFrom(bytes);
    ownBytes_ = std::move(bytes);  // a move keeps the bytes where ReadFrom found them
    return *this;
}

void FunctionRecords::Clear() {
    ownBytes_.clear();
    returnTypes_.clear();
    bytes_ = nullptr;
    count_ = 0;
}

void GlobalWords::ReadFrom(std::span<const std::uint8_t> bytes) {
    ownBytes_.clear();
    bytes_ = bytes.data();
    count_ = bytes.size() / 4;
}

GlobalWords& GlobalWords::operator=(const std::vector<std::uint32_t>& words) {
    ownBytes_.resize(4 * words.size());
    for (std::size_t slot = 0; slot < words.size(); ++slot) PutU32(ownBytes_.data() + 4 * slot, words[slot]);
    bytes_ = ownBytes_.data();
    count_ = words.size();
    return *this;
}

void GlobalWords::Clear() {
    ownBytes_.clear();
    bytes_ = nullptr;
    count_ = 0;
}

void LoadImage(void (*beforeRead)(std::int64_t size)) {
    // They point into the bytes of an earlier image, which Open releases.
    loadedStrings = {};
    stringTail.clear();
    globalValues.Clear();
    functionRecords.Clear();
    try {
        inputStream.Open(inputPath, beforeRead);
        header = ReadHeader();
        ReadFunctionRecords();
        ReadStringSection();
        ReadGlobalValues();
        BuildSlotTable();
    } catch (const std::bad_alloc&) {
        throw OutOfMemory();
    }
}

std::string_view LookupTableTail(std::int32_t offset) {
    if (offset < 0) return {};
    const std::size_t tailAt = static_cast<std::size_t>(offset) - loadedStrings.size();
    if (tailAt >= stringTail.size()) return {};
    const char* start = stringTail.data() + tailAt;
    const std::size_t available = stringTail.size() - tailAt;
    const void* zero = std::memchr(start, 0, available);
    return {start, zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - start) : available};
}

std::int32_t AppendString(std::string_view text) {
    std::size_t offset = loadedStrings.size() + stringTail.size();
    // Offsets are signed 32-bit: the table cannot grow past what they address.
    if (text.size() + 1 > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) - offset)
        throw StreamError();
    const std::size_t loaded =
        std::min<std::size_t>(offset, static_cast<std::size_t>(std::max(header.strings.count, 0)));
    if (offset - loaded + text.size() + 1 > kMaxAppendedText) throw StreamError();
    try {
        stringTail.insert(stringTail.end(), text.begin(), text.end());
        stringTail.push_back('\0');
    } catch (const std::bad_alloc&) {
        throw StreamError();
    }
    return static_cast<std::int32_t>(offset);
}

FieldDef ReadFieldDef(std::int64_t index) {
    if (header.fieldDefs.offset < 0) throw ReadError();
    auto p = inputStream.Read(std::int64_t{header.fieldDefs.offset} + 8 * index, 8).data();
    return {ReadU16(p), ReadU16(p + 2), ReadI32(p + 4)};
}

void ResetImage() {
    inputStream.Release();
    header = {};
    functionRecords.Clear();
    loadedStrings = {};
    stringTail.clear();
    globalValues.Clear();
    ResetSlotTable();
}

}  // namespace morlo::image
