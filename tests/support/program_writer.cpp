/*
 * Turns a program into the bytes of an image in a chosen dialect. WriteProgram has the helpers
 * encode each table at the dialect's field widths, compresses the sections if asked, and appends
 * them while it fills in the header, whose room is reserved first. WideStatements and
 * Hexen2Records decide the record shapes, so a new dialect has to be considered in both, and in
 * MarkOf if it has the longer header.
 */
#include "support/program_writer.h"

#include <zlib.h>

namespace morlo::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Keeps only the low 16 bits, so a value above 65535 loses its upper half in the narrow layouts.
void Put16(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Overwrites four bytes that must already be there; it never extends the vector.
void PutAt(Bytes& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t MarkOf(Dialect dialect) {
    switch (dialect) {
        case Dialect::kFte16: return 0x021B1461;
        case Dialect::kFte32: return 0x65167402;
        // Stored low byte first, this puts 55 48 32 37 into the file, which reads "UH27".
        case Dialect::kFteHexen2: return 0x37324855;
        case Dialect::kKk: return 0x57514B4B;
        case Dialect::kVersion6:
        case Dialect::kHcc7: break;
    }
    return 0;
}

// The width of statements does not settle that of definitions: kKk has wide statements, but
// Definitions gives it 16-bit types and offsets.
bool WideStatements(Dialect d) { return d != Dialect::kVersion6 && d != Dialect::kFte16; }
bool Hexen2Records(Dialect d) { return d == Dialect::kFteHexen2 || d == Dialect::kHcc7; }

Bytes Statements(const program::Program& p, Dialect d) {
    Bytes out;
    for (const program::Instruction& s : p.statements) {
        if (Hexen2Records(d)) {
            // A zero half-word stands before the opcode. With three 32-bit operands the record
            // takes 16 bytes, as many as the other wide form; the narrow one takes 8.
            Put16(out, 0);
            Put16(out, s.op);
        } else if (WideStatements(d)) {
            Put32(out, s.op);
        } else {
            Put16(out, s.op);
        }
        for (std::uint32_t operand : {s.a, s.b, s.c}) WideStatements(d) ? Put32(out, operand) : Put16(out, operand);
    }
    return out;
}

Bytes Definitions(const std::vector<program::Definition>& defs, Dialect d) {
    Bytes out;
    for (const program::Definition& def : defs) {
        if (Hexen2Records(d)) {
            Put16(out, 0);
            Put16(out, def.type);
            Put32(out, def.offset);
        } else if (d == Dialect::kFte32) {
            Put32(out, def.type);
            Put32(out, def.offset);
        } else {
            Put16(out, def.type);
            Put16(out, def.offset);
        }
        Put32(out, static_cast<std::uint32_t>(def.nameOffset));
    }
    return out;
}

// Takes no dialect because the function record is the same in all of them.
Bytes Functions(const program::Program& p) {
    Bytes out;
    for (const program::Function& f : p.functions) {
        for (std::int32_t word : {f.firstStatement, f.parmStart, f.locals, f.profile, f.nameOffset, f.fileOffset,
                                  f.paramCount})
            Put32(out, static_cast<std::uint32_t>(word));
        out.insert(out.end(), f.paramSizes.begin(), f.paramSizes.end());
    }
    return out;
}

Bytes Compressed(const Bytes& plain) {
    // compressBound gives room for the worst case; compress then lowers length to the bytes it
    // used, and the stream is cut to that.
    uLongf length = compressBound(plain.size());
    Bytes stream(length);
    compress(stream.data(), &length, plain.data(), plain.size());
    stream.resize(length);
    Bytes out;
    // The length in front is that of the compressed stream. The size of the plain data is not
    // stored here; the header's record count still describes it.
    Put32(out, static_cast<std::uint32_t>(stream.size()));
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

}  // namespace

WrittenImage WriteProgram(const program::Program& p, ImageFormat format) {
    const Dialect d = format.dialect;
    const bool extended = d != Dialect::kVersion6 && d != Dialect::kHcc7;
    Bytes sections[6] = {Statements(p, d), Definitions(p.globalDefs, d), Definitions(p.fieldDefs, d), Functions(p),
                         Bytes(p.strings.begin(), p.strings.end()), {}};
    for (std::uint32_t word : p.globals) Put32(sections[5], word);
    const std::size_t counts[6] = {p.statements.size(), p.globalDefs.size(), p.fieldDefs.size(),
                                   p.functions.size(), p.strings.size(), p.globals.size()};

    WrittenImage image;
    // The longer header is the plain 60 bytes and eight more words, of which only the last two are
    // filled in below.
    image.bytes.assign(extended ? 92 : 60, 0);
    PutAt(image.bytes, 0, d == Dialect::kVersion6 ? 6 : 7);
    PutAt(image.bytes, 4, p.crc);
    PutAt(image.bytes, 56, static_cast<std::uint32_t>(p.entityFields));
    if (extended) {
        // Six low bits set, as many as there are sections.
        PutAt(image.bytes, 84, format.compressed ? 0x3F : 0);
        PutAt(image.bytes, 88, MarkOf(d));
    }
    // The Hexen II compiler writes its strings first, right after the header.
    const int order[2][6] = {{0, 1, 2, 3, 4, 5}, {4, 0, 1, 2, 3, 5}};
    for (int n : order[d == Dialect::kHcc7 ? 1 : 0]) {
        image.offsets[n] = static_cast<std::uint32_t>(image.bytes.size());
        // The header entry goes by section number, not by place in the file. For kHcc7 the strings
        // come first, at offset 60, but their entry is still the one at byte 40.
        PutAt(image.bytes, 8 + 8 * n, image.offsets[n]);
        PutAt(image.bytes, 12 + 8 * n, static_cast<std::uint32_t>(counts[n]));
        // The plain headers have no place to note compression, so the request is ignored for them.
        const Bytes stored = extended && format.compressed ? Compressed(sections[n]) : sections[n];
        image.bytes.insert(image.bytes.end(), stored.begin(), stored.end());
    }
    return image;
}

program::Program FunctionlessProgram() {
    program::Program p;
    p.crc = 5927;
    // The length is given because the text starts with a null, where a plain C string would end.
    // It puts "defs.qc" at offset 1.
    p.strings = std::string("\0defs.qc\0", 9);
    p.globalDefs = {{0, 0, 0}};
    p.fieldDefs = {{0, 0, 0}};
    p.functions.resize(1);
    p.globals.assign(28, 0);
    return p;
}

// Takes a copy, so the caller's program keeps its notes.
program::Program Logical(program::Program program) {
    program.version = 0;
    program.layout = {};
    program.attachments = {};
    return program;
}

}  // namespace morlo::test
