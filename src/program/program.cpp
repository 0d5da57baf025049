#include "program/program.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace morlo::program {
namespace {

constexpr std::size_t kStandardHeaderSize = 60;
constexpr std::size_t kExtendedHeaderSize = 92;
constexpr std::uint32_t kFte16Mark = 0x021B1461;
constexpr std::uint32_t kFte32Mark = 0x65167402;
constexpr std::uint32_t kHexen2WideMark = 0x37324855;  // "UH27"
constexpr std::uint32_t kKkMark = 0x57514B4B;          // "KKQW"
constexpr std::uint64_t kFunctionSize = 36;

std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t U32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::int32_t I32(const std::uint8_t* p) { return static_cast<std::int32_t>(U32(p)); }

struct SectionRef {
    std::int32_t offset = 0;
    std::int32_t count = 0;
};

// The header words every version shares, by name.
struct Header {
    std::int32_t version = 0;
    std::int32_t crc = 0;
    SectionRef statements, globalDefs, fieldDefs, functions, strings, globals;
    std::int32_t entityFields = 0;
    std::uint32_t compressedSections = 0;
};

struct LayoutSizes {
    std::uint64_t statement;
    std::uint64_t definition;
};

LayoutSizes SizesOf(RecordLayout layout) {
    switch (layout) {
        case RecordLayout::kStandard: return {8, 8};
        case RecordLayout::kFte32: return {16, 12};
        case RecordLayout::kHexen2Wide: return {16, 12};
        case RecordLayout::kKk: return {16, 8};
    }
    return {8, 8};
}

Header ReadHeader(const std::uint8_t* p) {
    Header h;
    h.version = I32(p);
    h.crc = I32(p + 4);
    SectionRef* sections[] = {&h.statements, &h.globalDefs, &h.fieldDefs, &h.functions, &h.strings, &h.globals};
    for (int i = 0; i < 6; ++i) *sections[i] = {I32(p + 8 + 8 * i), I32(p + 12 + 8 * i)};
    h.entityFields = I32(p + 56);
    return h;
}

// Version 7 comes from two compilers: FTE's extends the header and marks its dialect at byte
// 88; the Hexen II compiler's keeps the plain header and always uses wide records.
RecordLayout LayoutOf(const Header& header, const ByteSource& source, Header& extended) {
    if (header.version == 6) return RecordLayout::kStandard;
    if (header.version != 7)
        throw BadImage("version " + std::to_string(header.version) + " images are not supported (only 6 and 7)");
    if (source.Size() >= kExtendedHeaderSize) {
        std::uint8_t tail[kExtendedHeaderSize - kStandardHeaderSize];
        source.ReadAt(kStandardHeaderSize, tail);
        const std::uint32_t mark = U32(tail + 28);
        extended.compressedSections = U32(tail + 24);
        if (mark == kFte16Mark) return RecordLayout::kStandard;
        if (mark == kFte32Mark) return RecordLayout::kFte32;
        if (mark == kHexen2WideMark) return RecordLayout::kHexen2Wide;
        if (mark == kKkMark) return RecordLayout::kKk;
        extended.compressedSections = 0;
    }
    return RecordLayout::kHexen2Wide;
}

// The bytes of `count` records of `size` from `ref.offset`, all inside the source.
std::vector<std::uint8_t> ReadSection(const ByteSource& source, const char* what, SectionRef ref,
                                      std::uint64_t recordSize) {
    const auto fail = [&](const std::string& why) {
        throw BadImage(std::string(what) + " section (offset " + std::to_string(ref.offset) + ", " +
                       std::to_string(ref.count) + " records) " + why);
    };
    if (ref.offset < 0 || ref.count < 0) fail("has a negative offset or count");
    const std::uint64_t bytes = static_cast<std::uint64_t>(ref.count) * recordSize;
    const std::uint64_t start = static_cast<std::uint64_t>(ref.offset);
    if (start > source.Size() || bytes > source.Size() - start)
        fail("runs past the end of the file (" + std::to_string(source.Size()) + " bytes)");
    std::vector<std::uint8_t> data(bytes);
    source.ReadAt(start, data);
    return data;
}

Instruction DecodeStatement(RecordLayout layout, const std::uint8_t* p) {
    switch (layout) {
        case RecordLayout::kStandard: return {U16(p), U16(p + 2), U16(p + 4), U16(p + 6)};
        case RecordLayout::kHexen2Wide: return {U16(p + 2), U32(p + 4), U32(p + 8), U32(p + 12)};
        case RecordLayout::kFte32:
        case RecordLayout::kKk: return {U32(p), U32(p + 4), U32(p + 8), U32(p + 12)};
    }
    return {};
}

Definition DecodeDefinition(RecordLayout layout, const std::uint8_t* p) {
    switch (layout) {
        case RecordLayout::kStandard:
        case RecordLayout::kKk: return {U16(p), U16(p + 2), I32(p + 4)};
        case RecordLayout::kHexen2Wide: return {U16(p + 2), U32(p + 4), I32(p + 8)};
        case RecordLayout::kFte32: return {U32(p), U32(p + 4), I32(p + 8)};
    }
    return {};
}

Function DecodeFunction(const std::uint8_t* p) {
    Function f;
    f.firstStatement = I32(p);
    f.parmStart = I32(p + 4);
    f.locals = I32(p + 8);
    f.profile = I32(p + 12);
    f.nameOffset = I32(p + 16);
    f.fileOffset = I32(p + 20);
    f.paramCount = I32(p + 24);
    std::memcpy(f.paramSizes.data(), p + 28, f.paramSizes.size());
    return f;
}

template <typename Record, typename Decode>
std::vector<Record> DecodeAll(const std::vector<std::uint8_t>& bytes, std::uint64_t size, Decode decode) {
    std::vector<Record> records;
    records.reserve(bytes.size() / size);
    for (std::size_t at = 0; at + size <= bytes.size(); at += size) records.push_back(decode(bytes.data() + at));
    return records;
}

}  // namespace

std::string_view Program::String(std::int64_t offset) const {
    if (!HasString(offset)) return {};
    const std::string_view rest = std::string_view(strings).substr(static_cast<std::size_t>(offset));
    return rest.substr(0, rest.find('\0'));
}

float Program::GlobalFloat(std::int64_t slot) const { return std::bit_cast<float>(Global(slot)); }

void MemorySource::ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const {
    // Not memcpy: an empty section's span may have no data pointer at all.
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(offset), into.size(), into.begin());
}

Program LoadProgram(const ByteSource& source) {
    if (source.Size() < kStandardHeaderSize)
        throw BadImage("file too short for a header (" + std::to_string(source.Size()) + " bytes)");
    std::uint8_t headerBytes[kStandardHeaderSize];
    source.ReadAt(0, headerBytes);
    Header header = ReadHeader(headerBytes);

    Program program;
    program.version = header.version;
    program.crc = static_cast<std::uint16_t>(header.crc);
    program.layout = LayoutOf(header, source, header);
    program.entityFields = header.entityFields;
    if (header.compressedSections != 0) throw BadImage("compressed sections are not supported");

    const LayoutSizes sizes = SizesOf(program.layout);
    const RecordLayout layout = program.layout;
    program.statements = DecodeAll<Instruction>(ReadSection(source, "statements", header.statements, sizes.statement),
                                                sizes.statement, [&](const std::uint8_t* p) { return DecodeStatement(layout, p); });
    program.globalDefs = DecodeAll<Definition>(ReadSection(source, "global definitions", header.globalDefs, sizes.definition),
                                               sizes.definition, [&](const std::uint8_t* p) { return DecodeDefinition(layout, p); });
    program.fieldDefs = DecodeAll<Definition>(ReadSection(source, "field definitions", header.fieldDefs, sizes.definition),
                                              sizes.definition, [&](const std::uint8_t* p) { return DecodeDefinition(layout, p); });
    program.functions = DecodeAll<Function>(ReadSection(source, "functions", header.functions, kFunctionSize),
                                            kFunctionSize, DecodeFunction);
    const std::vector<std::uint8_t> strings = ReadSection(source, "strings", header.strings, 1);
    program.strings.assign(strings.begin(), strings.end());
    program.globals = DecodeAll<std::uint32_t>(ReadSection(source, "globals", header.globals, 4), 4, U32);
    return program;
}

}  // namespace morlo::program
