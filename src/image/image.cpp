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
std::vector<std::uint32_t> globalValues;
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

// What the run reads of the file besides the header: the sections as the header places them.
std::vector<ByteRange> SectionRanges() {
    const SectionRef* sections[] = {nullptr,          &header.statements, &header.globalDefs, &header.fieldDefs,
                                    &header.functions, &header.strings,    &header.globals};
    std::vector<ByteRange> ranges;
    for (int n = kStatements; n <= kGlobals; ++n) {
        const SectionRef& ref = *sections[n];
        // Any read of a section at a negative offset fails.
        if (ref.offset >= 0 && ref.count > 0)
            ranges.push_back({ref.offset, ref.offset + std::int64_t{ref.count} * sectionRecordSizes[n]});
    }
    return ranges;
}

FunctionRecord DecodeFunctionRecord(const std::uint8_t* p) {
    FunctionRecord r;
    r.firstStatement = ReadI32(p);
    r.paramStart = ReadI32(p + 4);
    r.localCount = ReadI32(p + 8);
    r.returnType = ReadU32(p + 12);
    r.nameOffset = ReadI32(p + 16);
    r.fileNameOffset = ReadI32(p + 20);
    r.paramCount = ReadI32(p + 24);
    std::memcpy(r.paramSizes.data(), p + 28, r.paramSizes.size());
    return r;
}

// Function records (section 4) in file order.
void ReadFunctionRecords() {
    const SectionRef& ref = header.functions;
    if (ref.count < 0) throw ListError();
    inputStream.RequireFits(ref.offset, ref.count, kFunctionRecordSize);
    std::vector<FunctionRecord> records;
    if (ref.count > 0) {
        const auto bytes = inputStream.Read(ref.offset, ref.count * kFunctionRecordSize);
        records.reserve(static_cast<std::size_t>(ref.count));
        for (std::size_t at = 0; at < bytes.size(); at += kFunctionRecordSize)
            records.push_back(DecodeFunctionRecord(bytes.data() + at));
    }
    functionRecords = std::move(records);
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
    if (ref.count == 0) return;
    const auto bytes = inputStream.Read(ref.offset, std::int64_t{ref.count} * 4);
    globalValues.reserve(static_cast<std::size_t>(ref.count));
    for (std::size_t at = 0; at < bytes.size(); at += 4) globalValues.push_back(ReadU32(bytes.data() + at));
}

}  // namespace

void LoadImage() {
    // It points into the bytes of an earlier image, which Open releases.
    loadedStrings = {};
    stringTail.clear();
    globalValues.clear();
    functionRecords.Clear();
    try {
        inputStream.Open(inputPath);
        inputStream.Load({{0, kHeaderSize}});
        header = ReadHeader();
        inputStream.Load(SectionRanges());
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

std::int64_t StatementsInFile() {
    const SectionRef& ref = header.statements;
    if (ref.offset < 0 || ref.count <= 0) return 0;
    return std::clamp<std::int64_t>((inputStream.Size() - ref.offset) / sectionRecordSizes[kStatements], 0, ref.count);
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
    globalValues.clear();
    ResetSlotTable();
}

}  // namespace morlo::image
