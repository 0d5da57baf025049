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
std::vector<FunctionRecord> functionRecords;
std::vector<char> stringTable;
std::vector<std::uint32_t> globalValues;

namespace {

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

FunctionRecord ParseFunctionRecord(const std::uint8_t* p) {
    FunctionRecord r;
    r.firstStatement = ReadI32(p);
    r.paramStart = ReadI32(p + 4);
    r.localCount = ReadI32(p + 8);
    r.returnType = ReadU32(p + 12);
    r.nameOffset = ReadI32(p + 16);
    r.fileNameOffset = ReadI32(p + 20);
    r.paramCount = ReadI32(p + 24);
    std::memcpy(r.paramSizes.data(), p + 28, 8);
    return r;
}

void ReadStringSection() {
    const SectionRef& ref = header.strings;
    inputStream.RequireFits(ref.offset, ref.count, 1);
    auto bytes = inputStream.Read(ref.offset, ref.count);
    try {
        stringTable.assign(bytes.begin(), bytes.end());
    } catch (const std::bad_alloc&) {
        throw StreamError();
    }
}

void ReadGlobalValues() {
    const SectionRef& ref = header.globals;
    inputStream.RequireFits(ref.offset, ref.count, 4);
    auto bytes = inputStream.Read(ref.offset, std::int64_t{ref.count} * 4);
    globalValues.resize(static_cast<std::size_t>(ref.count));
    for (std::size_t slot = 0; slot < globalValues.size(); ++slot)
        globalValues[slot] = ReadU32(bytes.data() + 4 * slot);
}

}  // namespace

std::int32_t NumGlobals() { return static_cast<std::int32_t>(globalValues.size()); }

std::uint32_t GlobalWord(std::int64_t slot) {
    return slot >= 0 && static_cast<std::uint64_t>(slot) < globalValues.size() ? globalValues[slot] : 0;
}

void LoadImage() {
    try {
        inputStream.Open(inputPath);
        header = ReadHeader();
        functionRecords = ReadSection(kFunctions);
        ReadStringSection();
        ReadGlobalValues();
        BuildSlotTable();
    } catch (const std::bad_alloc&) {
        throw OutOfMemory();
    }
}

std::vector<FunctionRecord> ReadSection(Section section) {
    const SectionRef refs[] = {{}, header.statements, header.globalDefs, header.fieldDefs,
                               header.functions, header.strings, header.globals};
    const SectionRef& ref = refs[section];
    const std::int64_t size = sectionRecordSizes[section];
    if (ref.count < 0) throw ListError();
    inputStream.RequireFits(ref.offset, ref.count, size);
    std::vector<FunctionRecord> records;
    records.reserve(static_cast<std::size_t>(ref.count));
    for (std::int64_t i = 0; i < ref.count; ++i)
        records.push_back(ParseFunctionRecord(inputStream.Read(ref.offset + i * size, size).data()));
    return records;
}

std::string_view LookupString(std::int32_t offset) {
    if (offset < 0 || static_cast<std::size_t>(offset) >= stringTable.size()) return {};
    const char* start = stringTable.data() + offset;
    std::size_t available = stringTable.size() - static_cast<std::size_t>(offset);
    const void* zero = std::memchr(start, 0, available);
    return {start, zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - start) : available};
}

std::int32_t AppendString(std::string_view text) {
    std::size_t offset = stringTable.size();
    // Offsets are signed 32-bit: the table cannot grow past what they address.
    if (text.size() + 1 > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) - offset)
        throw StreamError();
    const std::size_t loaded =
        std::min<std::size_t>(offset, static_cast<std::size_t>(std::max(header.strings.count, 0)));
    if (offset - loaded + text.size() + 1 > kMaxAppendedText) throw StreamError();
    try {
        stringTable.insert(stringTable.end(), text.begin(), text.end());
        stringTable.push_back('\0');
    } catch (const std::bad_alloc&) {
        throw StreamError();
    }
    return static_cast<std::int32_t>(offset);
}

Statement ReadStatement(std::int64_t index) {
    // A negative section offset fails at the first read, wherever the record would lie.
    if (header.statements.offset < 0) throw ReadError();
    auto p = inputStream.Read(std::int64_t{header.statements.offset} + 8 * index, 8).data();
    return {ReadU16(p), ReadU16(p + 2), ReadU16(p + 4), ReadU16(p + 6)};
}

FieldDef ReadFieldDef(std::int64_t index) {
    if (header.fieldDefs.offset < 0) throw ReadError();
    auto p = inputStream.Read(std::int64_t{header.fieldDefs.offset} + 8 * index, 8).data();
    return {ReadU16(p), ReadU16(p + 2), ReadI32(p + 4)};
}

void ResetImage() {
    inputStream.Release();
    header = {};
    functionRecords.clear();
    stringTable.clear();
    globalValues.clear();
    ResetSlotTable();
}

}  // namespace morlo::image
