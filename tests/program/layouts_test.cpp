// One logical program written in every layout the reader takes, plain and compressed, must read
// back the same; and images that claim a layout or a compression they do not hold are refused.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "program/file_source.h"
#include "platform/opcodes.h"
#include "program/program.h"
#include "roundtrip/scratch_compile.h"
#include "support/program_writer.h"

namespace morlo::test {
namespace {

using program::BadImage;
using program::LoadProgram;
using program::MemorySource;
using program::Program;
using program::RecordLayout;

// Offsets into the strings tie the records together: 1 is "time", 6 is "main", 19 is "origin". The
// string's length is given because a plain literal would end at its first NUL. Global 28 holds the
// bits of 1.0, global 31 holds 1, the index of the function named "main", and the operand 0xFFFE
// is a jump of -2 in a 16-bit record.
Program SampleProgram() {
    Program p;
    p.crc = 5927;
    p.entityFields = 3;
    p.strings = std::string("\0time\0main\0defs.qc\0origin\0", 25);
    p.statements = {{0, 0, 0, 0}, {1, 28, 29, 30}, {61, 0xFFFE, 0, 0}, {0, 0, 0, 0}};
    p.globalDefs = {{0, 0, 0}, {0x8002, 28, 1}, {6, 31, 6}};
    p.fieldDefs = {{0, 0, 0}, {3, 0, 19}};
    p.functions.resize(3);
    p.functions[1] = {1, 32, 2, 0, 6, 11, 1, {3}};
    p.functions[2] = {-3, 0, 0, 0, 1, 11, 0, {}};
    p.globals.assign(40, 0);
    p.globals[28] = 0x3F800000;
    p.globals[31] = 1;
    return p;
}

// Pairs what the writer is asked for with the record layout the reader must report. Several
// formats may share one layout, as version 6 and FTE 16-bit both give kStandard.
struct Layout {
    const char* name;
    ImageFormat format;
    RecordLayout layout;
};

const Layout kLayouts[] = {
    {"version 6", {Dialect::kVersion6}, RecordLayout::kStandard},
    {"FTE 16-bit", {Dialect::kFte16}, RecordLayout::kStandard},
    {"FTE 16-bit compressed", {Dialect::kFte16, true}, RecordLayout::kStandard},
    {"FTE 32-bit", {Dialect::kFte32}, RecordLayout::kFte32},
    {"FTE 32-bit compressed", {Dialect::kFte32, true}, RecordLayout::kFte32},
    {"FTE with Hexen II records", {Dialect::kFteHexen2}, RecordLayout::kHexen2Wide},
    {"FTE with Hexen II records compressed", {Dialect::kFteHexen2, true}, RecordLayout::kHexen2Wide},
    {"KK", {Dialect::kKk}, RecordLayout::kKk},
    {"KK compressed", {Dialect::kKk, true}, RecordLayout::kKk},
    {"Hexen II compiler's version 7", {Dialect::kHcc7}, RecordLayout::kHexen2Wide},
};

TEST(Layouts, EveryLayoutReadsBackTheSameProgram) {
    const Program expected = SampleProgram();
    for (const Layout& l : kLayouts) {
        SCOPED_TRACE(l.name);
        const WrittenImage image = WriteProgram(expected, l.format);
        const Program read = LoadProgram(MemorySource(image.bytes));
        EXPECT_EQ(read.layout, l.layout);
        EXPECT_EQ(read.version, l.format.dialect == Dialect::kVersion6 ? 6 : 7);
        // The programs are compared through Logical because layout and version change with the
        // format, and SampleProgram sets neither of them.
        EXPECT_TRUE(Logical(read) == Logical(expected));
        // The sections must reach exactly to the end of the image, compressed or not, so no byte
        // is left over or counted twice.
        EXPECT_EQ(read.attachments.sectionsEnd, image.bytes.size());
    }
}

// Neither 70000 nor -70000 fits in 16 bits, so a reader that cut or sign-extended operands at that
// width would fail here. The formats with 16-bit records are left out, as they cannot hold these
// values.
TEST(Layouts, WideRecordsKeepOperandsAndJumpsPast16Bits) {
    Program p = SampleProgram();
    p.statements[2] = {61, static_cast<std::uint32_t>(-70000), 0, 0};
    p.statements[1] = {1, 70000, 29, 30};
    for (Dialect d : {Dialect::kFte32, Dialect::kKk, Dialect::kHcc7}) {
        const Program read = LoadProgram(MemorySource(WriteProgram(p, {d}).bytes));
        EXPECT_EQ(read.statements[1].a, 70000u);
        EXPECT_EQ(read.JumpOffset(read.statements[2].a), -70000);
    }
}

TEST(Layouts, TheHexen2CompilersVersion7IsKnownByItsStringsWhateverByte88Holds) {
    // Strings that spell FTE's 32-bit mark at byte 88 of a plain header image.
    Program p = SampleProgram();
    // This compiler's strings start at byte 60, so 28 filler bytes bring the next four to byte 88,
    // where they read, low byte first, as 0x65167402.
    p.strings = std::string(28, 'x') + std::string("\x02\x74\x16\x65", 4) + '\0' + p.strings;
    // The text put in front is 28 + 4 + 1 = 33 bytes long, so the name at 1 moves to 34. Offset 0
    // stands for no name and stays 0.
    for (auto& d : p.globalDefs) d.nameOffset = d.nameOffset == 0 ? 0 : d.nameOffset + 33;
    const Program read = LoadProgram(MemorySource(WriteProgram(p, {Dialect::kHcc7}).bytes));
    EXPECT_EQ(read.layout, RecordLayout::kHexen2Wide);
    EXPECT_TRUE(Logical(read) == Logical(p));
}

// A 16-bit record keeps a jump back as 0xFFFx, a 32-bit one as 0xFFFFFFFx: the same offset.
Program WithOffsetsWidened(Program p) {
    // The program is taken by value, so the caller's copy keeps its operands. Just the operands
    // that the opcode table types as integers are changed: 0xFFFE in a 16-bit record becomes
    // 0xFFFFFFFE, while an offset from a wide record stays as it is. Statements with an unknown
    // opcode are left alone.
    for (auto& s : p.statements) {
        const auto info = platform::FindOpcode(s.op);
        if (!info) continue;
        // The list holds pointers to the operands because its pairs are copies; the write has to
        // reach the statement itself.
        for (const auto& [type, operand] : {std::pair{info->a, &s.a}, std::pair{info->b, &s.b}, std::pair{info->c, &s.c}})
            if (type == platform::OperandType::kInteger) *operand = static_cast<std::uint32_t>(p.JumpOffset(*operand));
    }
    return p;
}

TEST(Layouts, TheHexen2CompilersVersion7HoldsTheProgramOfItsVersion6) {
    if (!CompilerPath(Compiler::kHcc)) GTEST_SKIP() << "no hcc";
    const std::filesystem::path source = MORLO32_SOURCE_DIR "/tests/roundtrip/programs/hexen2_coverage";
    const Compilation v6 = Compile(Compiler::kHcc, source);
    const Compilation v7 = Compile(Compiler::kHcc, source, {"-v7"});
    ASSERT_TRUE(v6.succeeded && v7.succeeded) << v6.output << v7.output;
    const Program narrow = LoadProgram(program::FileSource(v6.image.string()));
    const Program wide = LoadProgram(program::FileSource(v7.image.string()));
    EXPECT_EQ(wide.version, 7);
    EXPECT_EQ(wide.layout, RecordLayout::kHexen2Wide);
    // Guards the comparison below, which two nearly empty programs would also pass.
    EXPECT_GT(wide.statements.size(), 50u);
    EXPECT_TRUE(Logical(WithOffsetsWidened(wide)) == Logical(WithOffsetsWidened(narrow)));
}

// Overwrites four bytes, low byte first, in place. The vector is not grown, so at + 4 must not
// exceed its size.
void PutWord(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Reads back what PutWord stores. Each byte is widened to 32 unsigned bits before the shift, since
// a shift by 24 could otherwise reach the sign bit of an int.
std::uint32_t WordAt(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
    return v;
}

TEST(Layouts, RefusesImagesThatDoNotHoldWhatTheyClaim) {
    const Program p = SampleProgram();
    struct Case {
        const char* what;
        ImageFormat format;
        void (*damage)(WrittenImage&);
        const char* message;
    };
    // Each case writes a good image, damages it and names a part of the message expected. For the
    // two inflating cases, the word at byte 52 is the number of globals: the sample's 40 take 160
    // bytes, so a count of 41 asks for 164 and a count of 39 allows only 156.
    const Case cases[] = {
        {"16-bit records marked 32-bit", {Dialect::kFte16},
         [](WrittenImage& i) { PutWord(i.bytes, 88, 0x65167402); }, "read as FTE's version 7 with 32-bit records"},
        {"16-bit records marked KK", {Dialect::kFte16},
         [](WrittenImage& i) { PutWord(i.bytes, 88, 0x57514B4B); }, "overlaps"},
        {"unknown mark", {Dialect::kFte16}, [](WrittenImage& i) { PutWord(i.bytes, 88, 0x12345678); },
         "unknown dialect mark 0x12345678"},
        {"version 6 records under a plain version 7 header", {Dialect::kVersion6},
         [](WrittenImage& i) {
             PutWord(i.bytes, 0, 7);
             // Strings moved to byte 60, as the Hexen II compiler has them: wide records then.
             PutWord(i.bytes, 40, 60);
         },
         "the Hexen II compiler's version 7"},
        {"unknown compressed bits", {Dialect::kFte16, true}, [](WrittenImage& i) { PutWord(i.bytes, 84, 0x13F); },
         "compressed-sections mask 0x0000013F"},
        {"compressed length past the file", {Dialect::kFte16, true},
         [](WrittenImage& i) { PutWord(i.bytes, i.offsets[5], 100000); }, "globals section"},
        {"stream cut short", {Dialect::kFte32, true},
         [](WrittenImage& i) {
             // The stored length and the file are both shortened by 6. With only the file cut, the
             // length would point past its end and another check would refuse the image first.
             PutWord(i.bytes, i.offsets[5], WordAt(i.bytes, i.offsets[5]) - 6);
             i.bytes.resize(i.bytes.size() - 6);
         },
         "cut short"},
        {"stream inflating to fewer bytes than its records", {Dialect::kKk, true},
         [](WrittenImage& i) { PutWord(i.bytes, 52, WordAt(i.bytes, 52) + 1); }, "inflates to 160 bytes, not 164"},
        {"stream inflating to more bytes than its records", {Dialect::kKk, true},
         [](WrittenImage& i) { PutWord(i.bytes, 52, WordAt(i.bytes, 52) - 1); }, "more than 156 bytes"},
        {"corrupt stream", {Dialect::kFteHexen2, true},
         [](WrittenImage& i) { i.bytes[i.offsets[0] + 8] ^= 0xFF; }, "statements section"},
        {"compressed section starting inside the header", {Dialect::kFte16, true},
         [](WrittenImage& i) { PutWord(i.bytes, 8, 40); }, "inside the 92-byte header"},
    };
    for (const Case& c : cases) {
        // The image is written anew for each case, so one case's damage does not carry over to the
        // next.
        WrittenImage image = WriteProgram(p, c.format);
        c.damage(image);
        try {
            LoadProgram(MemorySource(image.bytes));
            ADD_FAILURE() << c.what << " was read";
        } catch (const BadImage& e) {
            // The text is checked as well as the type, since an image refused for some other
            // reason would also throw BadImage.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
    }
}

}  // namespace
}  // namespace morlo::test
