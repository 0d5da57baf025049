/*
 * Checks that an image's bytes become the right Program, and that unreadable input is refused with
 * an error. SmallImage builds a complete version 6 image by hand, which one test reads field by
 * field and another spoils one header word at a time with PutU32. These tests read from memory
 * through MemorySource; the FileSource tests go to the file system, for paths that must not be
 * opened as images and for whole shared images when they are present.
 */
#include "program/program.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

#include "program/file_source.h"

namespace morlo::program {
namespace {

// Stores the value low byte first and grows the vector if the word would pass its end, so it can
// append as well as overwrite.
void PutU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    if (bytes.size() < at + 4) bytes.resize(at + 4);
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A version-6 image with one statement, one global definition, two functions, a string table
// and four globals, sections laid out after the header in that order.
std::vector<std::uint8_t> SmallImage() {
    // The 60 bytes are the header: two words, then six pairs of offset and count from byte 8 to
    // 55, then one last word at 56.
    std::vector<std::uint8_t> bytes(60);
    PutU32(bytes, 0, 6);
    PutU32(bytes, 4, 5927);
    std::size_t at = 60;
    // Writes the header pair for a section, appends its zeroed records and returns where they
    // start. The calls must follow the order wanted in the file: here the sections start at 60,
    // 68, 76, 76, 148 and 154, the third being empty, and the image ends at 170.
    auto section = [&](int index, std::uint32_t count, std::size_t size) {
        PutU32(bytes, 8 + 8 * index, static_cast<std::uint32_t>(at));
        PutU32(bytes, 12 + 8 * index, count);
        const std::size_t start = at;
        at += count * size;
        bytes.resize(at);
        return start;
    };
    const std::size_t statements = section(0, 1, 8);
    bytes[statements] = 61;            // GOTO
    // The operand is stored low byte first, so FE FF reads as 0xFFFE, which is -2 as a signed
    // 16-bit value.
    bytes[statements + 2] = 0xFE;      // -2
    bytes[statements + 3] = 0xFF;
    const std::size_t defs = section(1, 1, 8);
    bytes[defs] = 2;
    bytes[defs + 1] = 0x80;  // saved float
    bytes[defs + 2] = 28;
    PutU32(bytes, defs + 4, 1);
    section(2, 0, 8);
    const std::size_t functions = section(3, 2, 36);
    // Function 0 stays all zeros; the second record starts 36 bytes on, and its negative first
    // statement marks a builtin.
    PutU32(bytes, functions + 36, static_cast<std::uint32_t>(-3));  // builtin #3
    const std::size_t strings = section(4, 6, 1);
    std::memcpy(&bytes[strings], "\0time\0", 6);
    const std::size_t globals = section(5, 4, 4);
    PutU32(bytes, globals + 12, 0x3F800000);
    PutU32(bytes, 56, 0);
    return bytes;
}

TEST(Program, ReadsEverySectionOfAStandardImage) {
    const auto bytes = SmallImage();
    const Program p = LoadProgram(MemorySource(bytes));
    EXPECT_EQ(p.version, 6);
    EXPECT_EQ(p.crc, 5927);
    ASSERT_EQ(p.statements.size(), 1u);
    EXPECT_EQ(p.statements[0].op, 61u);
    EXPECT_EQ(p.JumpOffset(p.statements[0].a), -2);
    ASSERT_EQ(p.globalDefs.size(), 1u);
    EXPECT_EQ(TypeOf(p.globalDefs[0]), 2u);
    EXPECT_TRUE(IsSaved(p.globalDefs[0]));
    EXPECT_EQ(p.String(p.globalDefs[0].nameOffset), "time");
    ASSERT_EQ(p.functions.size(), 2u);
    EXPECT_TRUE(p.functions[1].IsBuiltin());
    EXPECT_EQ(p.functions[1].BuiltinNumber(), 3);
    // Negating INT32_MIN overflows 32 bits, so the builtin number has to be worked out in 64.
    EXPECT_EQ(Function{.firstStatement = INT32_MIN}.BuiltinNumber(), std::int64_t{1} << 31);
    EXPECT_FLOAT_EQ(p.GlobalFloat(3), 1.0f);
    // Indexes and offsets outside the tables give zero or an empty string instead of an error, so
    // damaged references can still be read.
    EXPECT_EQ(p.Global(1000), 0u);
    EXPECT_EQ(p.String(-1), "");
    EXPECT_EQ(p.String(1000), "");
}

TEST(Program, RefusesWhatIsNotAReadableImage) {
    struct Case {
        const char* what;
        std::size_t at;
        std::uint32_t value;
        const char* message;
    };
    // Byte 12 is the statement count, 40 the strings offset and 48 the globals offset. In the last
    // case the four globals take 16 bytes, and 0x7FFFFFF0 + 16 is 0x80000000, which a signed
    // 32-bit sum could not hold.
    const Case cases[] = {
        {"unknown version", 0, 5, "version 5"},
        {"negative count", 12, 0xFFFFFFFF, "negative"},
        {"statements past the end", 12, 100000, "past the end"},
        {"strings at a negative offset", 40, 0x80000000, "negative"},
        {"globals past the end", 48, 0x7FFFFFF0, "past the end"},
    };
    for (const Case& c : cases) {
        auto bytes = SmallImage();
        PutU32(bytes, c.at, c.value);
        try {
            LoadProgram(MemorySource(bytes));
            ADD_FAILURE() << c.what << " was read";
        } catch (const BadImage& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
    }
    const auto bytes = SmallImage();
    // 59 bytes are one short of the header, so the image has to be refused before its last word is
    // read.
    EXPECT_THROW(LoadProgram(MemorySource(std::span(bytes).first(59))), BadImage);
}

TEST(FileSource, RefusesWhatIsNotARegularFileWithoutWaiting) {
    const auto dir = std::filesystem::temp_directory_path() / ("morlo-file-source-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto fifo = dir / "pipe.dat";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A plain open of a pipe for reading waits until someone opens it for writing, and nobody does
    // here, so a FileSource that waited would hang the test.
    EXPECT_THROW(FileSource{fifo.string()}, CannotRead);
    EXPECT_THROW(FileSource{dir.string()}, CannotRead);
    EXPECT_THROW(FileSource{(dir / "missing.dat").string()}, CannotRead);
    std::filesystem::remove_all(dir);
}

TEST(Program, ReadsTheSharedImagesWhole) {
    const std::filesystem::path images = MORLO32_SHARED_DIR "/images";
    if (!std::filesystem::exists(images)) GTEST_SKIP() << "no shared images";
    for (const auto& entry : std::filesystem::directory_iterator(images)) {
        if (entry.path().extension() != ".dat") continue;
        const Program p = LoadProgram(FileSource(entry.path().string()));
        // LoadProgram throws on an image it cannot read; these checks add that the result is not
        // empty.
        EXPECT_GT(p.statements.size(), 0u) << entry.path();
        EXPECT_GT(p.functions.size(), 0u) << entry.path();
        EXPECT_GT(p.globals.size(), 28u) << entry.path();
    }
}

}  // namespace
}  // namespace morlo::program
