/*
 * Collects the tables of an image in memory and lays them out as bytes on request. The adding
 * methods append to public vectors and answer slots, offsets or function numbers, which later
 * calls and statements take as operands. Bytes turns each table into a section of its own, places
 * the sections behind the header in the chosen order, and fills the header in last, once their
 * offsets are known. It changes nothing in the builder, so a test can edit the vectors and ask
 * again.
 */
#include "support/image_builder.h"

#include <bit>
#include <algorithm>
#include <fstream>

namespace morlo::test {
namespace {

constexpr std::uint16_t kReservedSlots = 28;

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

// Offset 0 has to be the empty text, because String answers 0 for it without looking. The reserved
// slots are there from the start, so the first global added gets slot 28.
ImageBuilder::ImageBuilder() : strings(1, '\0'), globals(kReservedSlots, 0) {
    globalDefs.push_back({});
    fieldDefs.push_back({});
    functions.push_back({});
}

std::int32_t ImageBuilder::String(std::string_view text) {
    if (text.empty()) return 0;
    std::string terminated(text);
    terminated += '\0';
    std::size_t found = strings.find(terminated);
    // A match counts only where a text starts, so a name never points into the tail of a longer
    // one. With "foobar" at offset 1, "bar" is found at 4 behind an 'o', and is appended at 8
    // instead.
    if (found != std::string::npos && (found == 0 || strings[found - 1] == '\0'))
        return static_cast<std::int32_t>(found);
    std::int32_t offset = static_cast<std::int32_t>(strings.size());
    strings += terminated;
    return offset;
}

std::uint16_t ImageBuilder::Global(std::uint8_t type, std::string_view name, std::uint32_t word,
                                   std::uint8_t flag) {
    auto slot = static_cast<std::uint16_t>(globals.size());
    globals.push_back(word);
    // The definition names only the first of the three slots; Vector fills the other two
    // afterwards.
    if (type == image::kVector) globals.resize(globals.size() + 2, 0);
    // The flag takes the high byte of the type word: type 2 with flag 0x80 is stored as 0x8002.
    globalDefs.push_back({static_cast<std::uint16_t>(type | (flag << 8)), slot, String(name)});
    return slot;
}

std::uint16_t ImageBuilder::Float(std::string_view name, float value, std::uint8_t flag) {
    // Globals are untyped words, so a float goes in by its bit pattern: 1.0f becomes 0x3F800000.
    return Global(image::kFloat, name, std::bit_cast<std::uint32_t>(value), flag);
}

std::uint16_t ImageBuilder::Vector(std::string_view name, float x, float y, float z, std::uint8_t flag) {
    std::uint16_t slot = Global(image::kVector, name, std::bit_cast<std::uint32_t>(x), flag);
    globals[slot + 1] = std::bit_cast<std::uint32_t>(y);
    globals[slot + 2] = std::bit_cast<std::uint32_t>(z);
    return slot;
}

std::uint16_t ImageBuilder::ImmediateFloat(float value) { return Float("IMMEDIATE", value); }

std::uint16_t ImageBuilder::ImmediateString(std::string_view text) {
    // The slot holds the text's offset in the string pool, not the text.
    return Global(image::kString, "IMMEDIATE", static_cast<std::uint32_t>(String(text)));
}

std::uint16_t ImageBuilder::Temp() {
    globals.push_back(0);
    return static_cast<std::uint16_t>(globals.size() - 1);
}

void ImageBuilder::Define(std::uint16_t slot, std::uint16_t type, std::string_view name) {
    globalDefs.push_back({type, slot, String(name)});
}

void ImageBuilder::Marker(std::uint16_t slot) { globalDefs.push_back({image::kMarkerType, slot, 0}); }

void ImageBuilder::Field(std::uint8_t type, std::string_view name, std::uint16_t fieldOffset) {
    fieldDefs.push_back({type, fieldOffset, String(name)});
}

std::int32_t ImageBuilder::Function(std::string_view name, std::string_view file,
                                    std::vector<image::Statement> code, bool addEnd) {
    image::FunctionRecord record;
    // Both sizes are taken before anything is appended: the index of the code's first statement,
    // and the slot that the next added global will get.
    record.firstStatement = static_cast<std::int32_t>(statements.size());
    record.paramStart = static_cast<std::int32_t>(globals.size());
    record.nameOffset = String(name);
    record.fileNameOffset = String(file);
    statements.insert(statements.end(), code.begin(), code.end());
    if (addEnd) statements.push_back({});
    functions.push_back(record);
    return static_cast<std::int32_t>(functions.size() - 1);
}

std::int32_t ImageBuilder::Builtin(std::string_view name, std::string_view file, std::int32_t number) {
    image::FunctionRecord record;
    // The sign tells a builtin from a function with code: builtin 7 is stored as -7.
    record.firstStatement = -number;
    record.nameOffset = String(name);
    record.fileNameOffset = String(file);
    functions.push_back(record);
    return static_cast<std::int32_t>(functions.size() - 1);
}

std::uint16_t ImageBuilder::FunctionGlobal(std::string_view name, std::int32_t function) {
    return Global(image::kFunction, name, static_cast<std::uint32_t>(function));
}

std::vector<std::uint8_t> ImageBuilder::Bytes() const {
    // Indexed by section number, so element 0 stays unused.
    std::vector<std::uint8_t> sections[7];
    for (const auto& s : statements) {
        PutU16(sections[1], s.op);
        PutU16(sections[1], s.a);
        PutU16(sections[1], s.b);
        PutU16(sections[1], s.c);
    }
    for (const auto& d : globalDefs) {
        PutU16(sections[2], d.type);
        PutU16(sections[2], d.slot);
        PutU32(sections[2], static_cast<std::uint32_t>(d.nameOffset));
    }
    for (const auto& d : fieldDefs) {
        PutU16(sections[3], d.type);
        PutU16(sections[3], d.fieldOffset);
        PutU32(sections[3], static_cast<std::uint32_t>(d.nameOffset));
    }
    for (const auto& f : functions) {
        for (std::int32_t word : {f.firstStatement, f.paramStart, f.localCount})
            PutU32(sections[4], static_cast<std::uint32_t>(word));
        PutU32(sections[4], f.returnType);
        for (std::int32_t word : {f.nameOffset, f.fileNameOffset, f.paramCount})
            PutU32(sections[4], static_cast<std::uint32_t>(word));
        sections[4].insert(sections[4].end(), f.paramSizes.begin(), f.paramSizes.end());
    }
    sections[5].assign(strings.begin(), strings.end());
    for (std::uint32_t word : globals) PutU32(sections[6], word);
    // The header counts records, not bytes; in the string section a record is one byte.
    const std::size_t counts[7] = {0,
                                   statements.size(),
                                   globalDefs.size(),
                                   fieldDefs.size(),
                                   functions.size(),
                                   strings.size(),
                                   globals.size()};

    std::vector<std::uint8_t> out(image::kHeaderSize, 0);
    std::int32_t words[15] = {version, crc};
    words[14] = entityFields;
    for (int n : sectionOrder) {
        // The filler goes in before the offset is taken, so the offset points past it.
        out.resize(out.size() + gap, 0xCD);
        // Section n has its offset in header word 2n and its count in the next: the statements,
        // section 1, use words 2 and 3.
        words[2 * n] = static_cast<std::int32_t>(out.size());
        words[2 * n + 1] = static_cast<std::int32_t>(counts[n]);
        out.insert(out.end(), sections[n].begin(), sections[n].end());
    }
    std::vector<std::uint8_t> headerBytes;
    // An override changes only what the header claims. The sections stay where they were laid out,
    // so a test can make the two disagree.
    for (int i = 0; i < 15; ++i) PutU32(headerBytes, static_cast<std::uint32_t>(headerOverride[i].value_or(words[i])));
    std::copy(headerBytes.begin(), headerBytes.end(), out.begin());
    return out;
}

void ImageBuilder::WriteTo(const std::filesystem::path& path) const {
    std::vector<std::uint8_t> bytes = Bytes();
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

ImageBuilder MarkedImage() {
    ImageBuilder image;
    // With this statement in front, the first function added starts at statement 1. The two
    // markers take slots 28 and 29, which leaves slot 30 for the first global of a test.
    image.statements.push_back({});
    image.Global(0, "end_sys_globals");
    image.Global(0, "end_sys_fields");
    return image;
}

}  // namespace morlo::test
