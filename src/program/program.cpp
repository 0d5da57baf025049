/*
 * Turns the bytes of a version 6 or 7 image into a Program. LoadProgram reads the plain header and
 * lets DialectOf choose the record layout and header size, reading the longer header where there
 * is one. It then places all eight sections and checks that they stay apart before it decodes any.
 * Place must come before RequireApart and Read, which rely on the byte range it fills in. Line
 * numbers and types are placed and checked but not decoded. Malformed images end in BadImage.
 */
#include "program/program.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "program/inflate.h"

namespace morlo::program {
namespace {

constexpr std::size_t kStandardHeaderSize = 60;
constexpr std::size_t kExtendedHeaderSize = 92;
constexpr std::uint32_t kFte16Mark = 0x021B1461;
constexpr std::uint32_t kFte32Mark = 0x65167402;
// Marks are read low byte first, so this one stands in the file as the bytes 55 48 32 37.
constexpr std::uint32_t kHexen2WideMark = 0x37324855;  // "UH27"
constexpr std::uint32_t kKkMark = 0x57514B4B;          // "KKQW"
constexpr std::uint64_t kFunctionSize = 36;
constexpr std::uint64_t kTypeRecordSize = 28;
// One bit for each of the eight sections listed in LoadProgram; a ninth would need a wider mask.
constexpr std::uint32_t kKnownCompressedSections = 0xFF;

// Built from single bytes, so neither the host's byte order nor the pointer's alignment matters.
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t U32(const std::uint8_t* p) {
    // Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more would run
    // into the sign bit.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::int32_t I32(const std::uint8_t* p) { return static_cast<std::int32_t>(U32(p)); }

std::string HexWord(std::uint32_t word) {
    // Two characters for "0x", eight digits and the terminator.
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", word);
    return text;
}

struct SectionRef {
    std::int32_t offset = 0;
    std::int32_t count = 0;
};

// The header words every version shares, by name, and those of FTE's longer header.
struct Header {
    std::int32_t version = 0;
    std::int32_t crc = 0;
    SectionRef statements, globalDefs, fieldDefs, functions, strings, globals;
    std::int32_t entityFields = 0;
    // From here on the fields stay zero unless ReadExtendedHeader runs, which leaves an image with
    // the plain header without line numbers, types or compressed sections.
    std::uint32_t fileTable = 0;
    SectionRef lineNumbers, types;
    std::uint32_t compressedSections = 0;
    std::uint32_t mark = 0;
};

struct LayoutSizes {
    std::uint64_t statement;
    std::uint64_t definition;
};

// These sizes must match the bytes that DecodeStatement and DecodeDefinition read for the same
// layout. kKk pairs the wide statements with the narrow definitions.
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
    // The order is that of the offset and count pairs in the file. Pair i starts at byte 8 + 8 *
    // i, so the strings, at i = 4, have their offset at 40 and their count at 44.
    SectionRef* sections[] = {&h.statements, &h.globalDefs, &h.fieldDefs, &h.functions, &h.strings, &h.globals};
    for (int i = 0; i < 6; ++i) *sections[i] = {I32(p + 8 + 8 * i), I32(p + 12 + 8 * i)};
    h.entityFields = I32(p + 56);
    return h;
}

// `tail` points at byte 60 of the file, so tail + 28 is byte 88. The words at tail + 8 and tail +
// 12 are not read.
void ReadExtendedHeader(const std::uint8_t* tail, Header& h) {
    h.fileTable = U32(tail);
    // The table has no count of its own here: it takes one entry per statement, so ReadHeader must
    // have filled in the statements first. A zero offset means there is no table.
    h.lineNumbers = {I32(tail + 4), I32(tail + 4) == 0 ? 0 : h.statements.count};
    h.types = {I32(tail + 16), I32(tail + 16) == 0 ? 0 : I32(tail + 20)};
    h.compressedSections = U32(tail + 24);
    h.mark = U32(tail + 28);
}

// How the image is read: its records, where its sections may begin, and its name in messages.
struct Dialect {
    RecordLayout layout = RecordLayout::kStandard;
    std::uint64_t headerSize = kStandardHeaderSize;
    const char* name = "version 6";
};

// The Hexen II compiler's version 7 keeps the plain header and puts its strings right after
// it; FTE's longer header puts nothing there and names its dialect at byte 88. So a section
// inside bytes 60-91 means the former, whatever those bytes spell; otherwise the mark decides.
bool SectionInsideExtendedHeader(const Header& h) {
    // Empty sections prove nothing, as their offset may be anything. The bounds are cast to signed
    // so that a negative offset counts as below 60 and is left for Place to refuse.
    for (const SectionRef& s : {h.statements, h.globalDefs, h.fieldDefs, h.functions, h.strings, h.globals})
        if (s.count > 0 && s.offset >= static_cast<std::int32_t>(kStandardHeaderSize) &&
            s.offset < static_cast<std::int32_t>(kExtendedHeaderSize))
            return true;
    return false;
}

// Also completes `header` when the longer form is present, so the compressed-sections mask and the
// last two sections may be used only after this call.
Dialect DialectOf(Header& header, const ByteSource& source) {
    if (header.version == 6) return {};
    if (header.version != 7)
        throw BadImage("version " + std::to_string(header.version) + " images are not supported (only 6 and 7)");
    // Must come before the mark is looked at, since in such an image bytes 60-91 belong to a
    // section.
    if (SectionInsideExtendedHeader(header))
        return {RecordLayout::kHexen2Wide, kStandardHeaderSize, "the Hexen II compiler's version 7"};
    if (source.Size() < kExtendedHeaderSize)
        throw BadImage("version 7 image too short for FTE's " + std::to_string(kExtendedHeaderSize) +
                       "-byte header, and no section where the Hexen II compiler's version 7 has one");
    std::uint8_t tail[kExtendedHeaderSize - kStandardHeaderSize];
    source.ReadAt(kStandardHeaderSize, tail);
    ReadExtendedHeader(tail, header);
    switch (header.mark) {
        case kFte16Mark: return {RecordLayout::kStandard, kExtendedHeaderSize, "FTE's version 7 with 16-bit records"};
        case kFte32Mark: return {RecordLayout::kFte32, kExtendedHeaderSize, "FTE's version 7 with 32-bit records"};
        case kHexen2WideMark:
            return {RecordLayout::kHexen2Wide, kExtendedHeaderSize, "FTE's version 7 with Hexen II records"};
        case kKkMark: return {RecordLayout::kKk, kExtendedHeaderSize, "KK's version 7"};
        default: break;
    }
    throw BadImage("version 7 image with an unknown dialect mark " + HexWord(header.mark) +
                   " at byte 88, and no section where the Hexen II compiler's version 7 has one");
}

// A section as the header places it, and the bytes it takes in the file.
struct Section {
    const char* name = "";
    SectionRef ref;
    std::uint64_t recordSize = 1;
    bool compressed = false;
    // Both stay 0 until Place sets them, and remain 0 for an empty section.
    std::uint64_t begin = 0;
    std::uint64_t end = 0;

    // Widened before multiplying, so even the largest count times 36 fits. The count must not be
    // negative, which Place checks first.
    std::uint64_t Expected() const { return static_cast<std::uint64_t>(ref.count) * recordSize; }
    std::string Describe() const {
        return std::string(name) + " section (offset " + std::to_string(ref.offset) + ", " +
               std::to_string(ref.count) + (recordSize == 1 ? " bytes" : " records of " + std::to_string(recordSize) + " bytes") +
               (compressed ? ", compressed" : "") + ")";
    }
};

// Keeps references only, so the source and the dialect must outlive it.
class SectionReader {
public:
    SectionReader(const ByteSource& source, const Dialect& dialect) : source_(source), dialect_(dialect) {}

    [[noreturn]] void Fail(const Section& section, const std::string& why) const {
        throw BadImage(section.Describe() + " " + why + "; read as " + dialect_.name);
    }

    // Works out the bytes the section takes; an empty one takes none, wherever it points.
    void Place(Section& section) const {
        const SectionRef ref = section.ref;
        if (ref.offset < 0 || ref.count < 0) Fail(section, "has a negative offset or count");
        // Comes before the header check, so an absent section with offset 0 is accepted.
        if (ref.count == 0) return;
        const std::uint64_t start = static_cast<std::uint64_t>(ref.offset);
        if (start < dialect_.headerSize)
            Fail(section, "starts inside the " + std::to_string(dialect_.headerSize) + "-byte header");
        std::uint64_t bytes = section.Expected();
        if (section.compressed) {
            // A compressed section begins with a four-byte length that does not count itself: a
            // length of 100 takes 104 bytes of the file.
            if (start + 4 > source_.Size()) Fail(section, "has no room for its compressed length");
            std::uint8_t length[4];
            source_.ReadAt(start, length);
            if (I32(length) < 0) Fail(section, "states a negative compressed length");
            bytes = 4 + static_cast<std::uint64_t>(I32(length));
        }
        // Subtracting after the first test cannot wrap. In a file of 1000 bytes, a section of 16
        // bytes at 990 fails because only 10 remain.
        if (start > source_.Size() || bytes > source_.Size() - start)
            Fail(section, "runs past the end of the file (" + std::to_string(source_.Size()) + " bytes)");
        section.begin = start;
        section.end = start + bytes;
    }

    // The section's records as bytes, inflated when compressed.
    std::vector<std::uint8_t> Read(const Section& section) const {
        // Place has held this range within the file, so the allocation cannot exceed the file's
        // size.
        std::vector<std::uint8_t> data(section.end - section.begin);
        source_.ReadAt(section.begin, data);
        // An empty section has no length word to skip, even when its compressed bit is set.
        if (!section.compressed || section.ref.count == 0) return data;
        Inflated inflated = Inflate(std::span(data).subspan(4), section.Expected(), StreamFormat::kZlib);
        if (!inflated.error.empty()) Fail(section, "does not inflate to its records: its stream " + inflated.error);
        // A member of a local is not moved by a plain return, so the move saves a copy of the
        // records.
        return std::move(inflated.bytes);
    }

    // Sections of a well-formed image never share a byte: records of the wrong size run into
    // the next section.
    void RequireApart(std::vector<Section> sections) const {
        // The list is taken by value because it is thinned and sorted here, while LoadProgram goes
        // on to use its own by position.
        std::erase_if(sections, [](const Section& s) { return s.begin == s.end; });
        std::sort(sections.begin(), sections.end(), [](const Section& x, const Section& y) { return x.begin < y.begin; });
        // Once sorted by start, any overlap shows up between some pair of neighbours. Sections at
        // 60-100 and 96-200 clash, while 60-100 and 100-200 merely touch and pass.
        for (std::size_t i = 1; i < sections.size(); ++i)
            if (sections[i].begin < sections[i - 1].end)
                Fail(sections[i - 1], "overlaps the " + sections[i].Describe());
    }

private:
    const ByteSource& source_;
    const Dialect& dialect_;
};

// Needs a whole record at `p`, as long as SizesOf says. 16-bit slots are read unsigned, so a
// stored -2 comes out as 65534 and its sign is left to whoever reads the slot.
Instruction DecodeStatement(RecordLayout layout, const std::uint8_t* p) {
    switch (layout) {
        case RecordLayout::kStandard: return {U16(p), U16(p + 2), U16(p + 4), U16(p + 6)};
        // The first value is only 16 bits wide and sits at byte 2; bytes 0 and 1 are passed over.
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
        // As in this layout's statements, the first two bytes are passed over.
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
    // Seven words take 28 bytes, and kFunctionSize leaves 8 for this array, which must not be
    // larger.
    std::memcpy(f.paramSizes.data(), p + 28, f.paramSizes.size());
    return f;
}

template <typename Record, typename Decode>
std::vector<Record> DecodeAll(const std::vector<std::uint8_t>& bytes, std::uint64_t size, Decode decode) {
    std::vector<Record> records;
    records.reserve(bytes.size() / size);
    // Stops before a record that would not fit whole. Read delivers exactly count * size bytes, so
    // for its data nothing is left over.
    for (std::size_t at = 0; at + size <= bytes.size(); at += size) records.push_back(decode(bytes.data() + at));
    return records;
}

}  // namespace

// An offset outside the table gives an empty view, and one inside a string gives the rest of that
// string. The view points into `strings` and lasts only as long as that stays unchanged.
std::string_view Program::String(std::int64_t offset) const {
    if (!HasString(offset)) return {};
    const std::string_view rest = std::string_view(strings).substr(static_cast<std::size_t>(offset));
    // Without a terminator find returns npos, and the string runs to the end of the table.
    return rest.substr(0, rest.find('\0'));
}

// Takes the word's bits as a float, not its number: 0x3F800000 gives 1.0.
float Program::GlobalFloat(std::int64_t slot) const { return std::bit_cast<float>(Global(slot)); }

// The caller must keep offset plus length within the bytes. In loading, the size checks in
// LoadProgram, DialectOf and Place see to that.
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
    const Dialect dialect = DialectOf(header, source);
    // A bit without a section here is refused, not ignored: a mask of 0x100 fails, as only bits 0
    // to 7 have one.
    if ((header.compressedSections & ~kKnownCompressedSections) != 0)
        throw BadImage("unknown bits in the compressed-sections mask " + HexWord(header.compressedSections));

    const LayoutSizes sizes = SizesOf(dialect.layout);
    // In the order of the bits of the compressed-sections mask.
    std::vector<Section> sections = {
        {"statements", header.statements, sizes.statement},
        {"global definitions", header.globalDefs, sizes.definition},
        {"field definitions", header.fieldDefs, sizes.definition},
        {"functions", header.functions, kFunctionSize},
        {"strings", header.strings, 1},
        {"globals", header.globals, 4},
        {"line numbers", header.lineNumbers, 4},
        {"types", header.types, kTypeRecordSize},
    };
    const SectionReader reader(source, dialect);
    for (std::size_t bit = 0; bit < sections.size(); ++bit) {
        // Must be set before Place, which reads the length word of a compressed section. A mask of
        // 0x12 has bits 1 and 4 set: global definitions and strings.
        sections[bit].compressed = (header.compressedSections >> bit & 1) != 0;
        reader.Place(sections[bit]);
    }
    reader.RequireApart(sections);

    Program program;
    program.version = header.version;
    // The header holds a 32-bit word, of which only the low 16 bits are kept.
    program.crc = static_cast<std::uint16_t>(header.crc);
    program.layout = dialect.layout;
    program.entityFields = header.entityFields;
    const RecordLayout layout = dialect.layout;
    // The indices from here on follow the order of the list above, so the two must change
    // together.
    program.statements = DecodeAll<Instruction>(reader.Read(sections[0]), sizes.statement,
                                                [&](const std::uint8_t* p) { return DecodeStatement(layout, p); });
    program.globalDefs = DecodeAll<Definition>(reader.Read(sections[1]), sizes.definition,
                                               [&](const std::uint8_t* p) { return DecodeDefinition(layout, p); });
    program.fieldDefs = DecodeAll<Definition>(reader.Read(sections[2]), sizes.definition,
                                              [&](const std::uint8_t* p) { return DecodeDefinition(layout, p); });
    program.functions = DecodeAll<Function>(reader.Read(sections[3]), kFunctionSize, DecodeFunction);
    const std::vector<std::uint8_t> strings = reader.Read(sections[4]);
    // Terminators are kept, since offsets into the table count them.
    program.strings.assign(strings.begin(), strings.end());
    program.globals = DecodeAll<std::uint32_t>(reader.Read(sections[5]), 4, U32);
    // The highest end of all eight sections, undecoded ones included; empty ones end at 0 and do
    // not raise it.
    for (const Section& section : sections) program.attachments.sectionsEnd = std::max(program.attachments.sectionsEnd, section.end);
    // Passed on as the header states it, with no check against the file's size; 0 when there was
    // no longer header.
    program.attachments.fileTableOffset = header.fileTable;
    return program;
}

}  // namespace morlo::program
