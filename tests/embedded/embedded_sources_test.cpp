// Embedded sources in both containers: what is read back, and what is left out with a warning
// (bombs, lies about sizes, damage, unsafe or clashing names) without stopping the run.

#include "embedded/embedded_sources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "program/file_source.h"
#include "roundtrip/scratch_compile.h"
#include "support/embedded_writer.h"
#include "support/program_writer.h"
#include "support/run_capture.h"

namespace morlo::test {
namespace {

using embedded::EmbeddedSources;
using Bytes = std::vector<std::uint8_t>;


EmbeddedSources Read(const Bytes& image) {
    const program::MemorySource source(image);
    return embedded::ReadEmbeddedSources(source, program::LoadProgram(source));
}

// Keyed by path, so comparisons ignore the order of the files.
std::map<std::string, std::string> Files(const EmbeddedSources& sources) {
    std::map<std::string, std::string> files;
    for (const auto& f : sources.files) files[f.path] = f.bytes;
    return files;
}

std::string AllWarnings(const EmbeddedSources& sources) {
    std::string text;
    for (const std::string& w : sources.warnings) text += w + "\n";
    return text;
}

// Overwrites four bytes in place, lowest first whatever the host's byte order: 10 becomes 0A 00 00
// 00. The bytes must already exist, as nothing is grown.
void PutWord(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}
void PutHalf(Bytes& bytes, std::size_t at, std::uint16_t value) {
    for (int i = 0; i < 2; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// 322 bytes, 300 of them one letter, so that the text compresses well.
const std::string kDefs = "void() main = {};\n// " + std::string(300, 'x') + "\n";

TEST(FileTable, ReadsEveryStorageMethodAndMakesNamesRelative) {
    Bytes image = WriteProgram(FunctionlessProgram(), {Dialect::kFte16}).bytes;
    AppendFileTable(image, {{{"defs.qc", kDefs}, 0},
                            {{"sub\\ai.qc", "ai\n"}, 1},
                            {{"../../up.qc", kDefs + "up"}, 2},
                            {{"/abs/raw.qc", kDefs + "raw"}, 8}});
    // The backslash becomes a slash, the two leading .. parts go, and so does the leading slash.
    // Each of these three names costs a warning but keeps its file; defs.qc passes unchanged.
    const EmbeddedSources sources = Read(image);
    EXPECT_EQ(Files(sources), (std::map<std::string, std::string>{{"defs.qc", kDefs},
                                                                   {"sub/ai.qc", "ai\n"},
                                                                   {"up.qc", kDefs + "up"},
                                                                   {"abs/raw.qc", kDefs + "raw"}}));
    EXPECT_EQ(sources.warnings.size(), 3u) << AllWarnings(sources);  // the three renamed
}

// Each case embeds one good file, spoils one thing in its record and expects no file and a single
// warning. The last check spoils the table's count instead.
TEST(FileTable, LeavesOutWhatCannotBeRead) {
    struct Case {
        const char* what;
        std::int32_t method;
        // A value of 4 stands for no word: the name is overwritten instead and value goes unused.
        std::size_t word;  // of the record, after the name: 0 size, 1 stored size, 2 method, 3 offset
        std::uint32_t value;
        const char* warning;
    };
    // The first case claims 2147483632 bytes for a text of 322. The next two are off by one, 323
    // and 321, so the inflated length has to match exactly in both directions.
    const Case cases[] = {
        {"a bomb", 2, 0, 0x7FFFFFF0, "more than the image's size allows"},
        {"a stream shorter than its size", 2, 0, static_cast<std::uint32_t>(kDefs.size() + 1), "inflates to"},
        {"a stream longer than its size", 8, 0, static_cast<std::uint32_t>(kDefs.size() - 1), "more than"},
        {"an unknown method", 0, 2, 5, "unknown storage method 5"},
        {"data outside the file", 0, 3, 0x7FFFFF00, "outside the file"},
        {"stored sizes that differ", 1, 1, 3, "not compressed"},
        {"no usable name", 0, 4, 0, "no usable part"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes image = WriteProgram(FunctionlessProgram(), {Dialect::kFte16}).bytes;
        const std::uint32_t table = AppendFileTable(image, {{{"defs.qc", kDefs}, c.method}});
        // A record follows the table's 4-byte count and begins with a 128-byte name, so word 3
        // lies at table + 4 + 128 + 12. The name case writes two dots and a zero byte over
        // defs.qc; the zero ends the name there.
        if (c.word == 4)
            std::copy_n("..\0", 3, image.begin() + table + 4);
        else
            PutWord(image, table + 4 + 128 + 4 * c.word, c.value);
        const EmbeddedSources sources = Read(image);
        EXPECT_TRUE(sources.files.empty());
        ASSERT_EQ(sources.warnings.size(), 1u) << AllWarnings(sources);
        EXPECT_NE(sources.warnings[0].find(c.warning), std::string::npos) << sources.warnings[0];
    }
    // A table without records whose count is then set to 1000: at 144 bytes or more to a record,
    // far more than follows it.
    Bytes image = WriteProgram(FunctionlessProgram(), {Dialect::kFte16}).bytes;
    const std::uint32_t table = AppendFileTable(image, {});
    PutWord(image, table, 1000);
    EXPECT_NE(AllWarnings(Read(image)).find("do not fit"), std::string::npos);
}

TEST(ZipArchive, ReadsAnAppendedArchiveAndNothingFromTheEmptyOne) {
    Bytes image = WriteProgram(FunctionlessProgram(), {Dialect::kFte16}).bytes;
    EXPECT_TRUE(Files(Read(image)).empty());
    const Bytes empty = EmptyZipArchive();
    // A copy, so that image still carries no archive when the filled one is appended to it below.
    Bytes withEmpty = image;
    withEmpty.insert(withEmpty.end(), empty.begin(), empty.end());
    const EmbeddedSources none = Read(withEmpty);
    EXPECT_TRUE(none.files.empty());
    EXPECT_TRUE(none.warnings.empty());

    // The entry lib/ is a directory with no bytes of its own; it gives neither a file nor a
    // warning.
    const Bytes zip = ZipArchive({{"progs.src", "progs.dat\ndefs.qc\n"}, {"lib/", ""}, {"lib/defs.qc", kDefs}});
    image.insert(image.end(), zip.begin(), zip.end());
    const EmbeddedSources sources = Read(image);
    EXPECT_EQ(Files(sources), (std::map<std::string, std::string>{{"progs.src", "progs.dat\ndefs.qc\n"},
                                                                   {"lib/defs.qc", kDefs}}));
    EXPECT_TRUE(sources.warnings.empty()) << AllWarnings(sources);
}

// The archive's central directory entry of its first file.
std::size_t FirstDirectoryEntry(const Bytes& image) {
    // The signature that opens a central directory entry. The image must hold an archive with at
    // least one file: without a match the result is the image's size, and offsets added to it
    // would point past the end.
    const Bytes mark = {'P', 'K', 1, 2};
    return static_cast<std::size_t>(std::search(image.begin(), image.end(), mark.begin(), mark.end()) - image.begin());
}

// The archives are changed in place after they are appended, except for the bomb and the name
// clash, whose contents are enough.
TEST(ZipArchive, LeavesOutBombsLiesDamageAndClashes) {
    struct Case {
        const char* what;
        std::vector<NamedFile> files;
        void (*damage)(Bytes&);
        const char* warning;
    };
    // Offsets count from the start of the directory entry: 8 flags, 10 method, 24 stated size, 28
    // name length, 42 place of the local header. A name length of 65535 runs past the archive's
    // end, and 0x58 at offset 1 breaks the signature itself, so the archive as a whole is refused.
    const Case cases[] = {
        {"a bomb", {{"big.qc", std::string(4 << 20, 'a')}}, [](Bytes&) {}, "more than the image's size allows"},
        {"a stated size too small", {{"defs.qc", kDefs}},
         [](Bytes& i) { PutWord(i, FirstDirectoryEntry(i) + 24, 10); }, "defs.qc"},
        {"a stated size too large", {{"defs.qc", kDefs}},
         [](Bytes& i) { PutWord(i, FirstDirectoryEntry(i) + 24, static_cast<std::uint32_t>(kDefs.size() + 10)); },
         "defs.qc"},
        {"damaged data", {{"defs.qc", kDefs}},
         [](Bytes& i) { i[FirstDirectoryEntry(i) - 20] ^= 0x55; }, "defs.qc"},
        {"a damaged directory", {{"defs.qc", kDefs}},
         [](Bytes& i) { i[FirstDirectoryEntry(i) + 1] = 0x58; }, "archive cannot be read"},
        {"a directory cut short", {{"defs.qc", kDefs}},
         [](Bytes& i) { PutHalf(i, FirstDirectoryEntry(i) + 28, 0xFFFF); }, "record is damaged"},
        {"an unknown method", {{"defs.qc", kDefs}},
         [](Bytes& i) { PutHalf(i, FirstDirectoryEntry(i) + 10, 12); }, "defs.qc"},
        {"an encrypted file", {{"defs.qc", kDefs}},
         [](Bytes& i) { PutHalf(i, FirstDirectoryEntry(i) + 8, 1); }, "encrypted"},
        {"a local header outside the archive", {{"defs.qc", kDefs}},
         [](Bytes& i) { PutWord(i, FirstDirectoryEntry(i) + 42, 0x7FFFFFF0); }, "defs.qc"},
        {"a file under another's name", {{"a", "1"}, {"a/b", "2"}}, [](Bytes&) {}, "another embedded file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes image = WriteProgram(FunctionlessProgram(), {Dialect::kFte16}).bytes;
        const Bytes zip = ZipArchive(c.files);
        image.insert(image.end(), zip.begin(), zip.end());
        c.damage(image);
        const EmbeddedSources sources = Read(image);
        // One file is lost in each case: the single ones leave none, and of a and a/b one remains,
        // since a cannot be both a file and a directory.
        EXPECT_EQ(sources.files.size(), c.files.size() - 1);
        ASSERT_EQ(sources.warnings.size(), 1u) << AllWarnings(sources);
        EXPECT_NE(sources.warnings[0].find(c.warning), std::string::npos) << sources.warnings[0];
    }
}

// Checks the reader against a table that the compiler wrote, not the test support's own writer.
TEST(FileTable, ReadsWhatFteqccEmbedsWithDatafile) {
    const auto fteqcc = CompilerPath(Compiler::kFteqcc);
    if (!fteqcc) GTEST_SKIP() << "no fteqcc";
    const TempDir dir;
    // The source embeds itself, so this one string is both what gets compiled and what must be
    // read back.
    const std::string defs =
        "#pragma target fte\n#datafile \"defs.qc\"\nentity self;\nvoid end_sys_globals;\n.float frame;\n"
        "void end_sys_fields;\nvoid(string s) print = #1;\nvoid() main = { print(\"hi\"); };\n";
    std::ofstream(dir.Path() / "progs.src") << "progs.dat\ndefs.qc\n";
    std::ofstream(dir.Path() / "defs.qc") << defs;
    const Compilation built = Compile(Compiler::kFteqcc, dir.Path());
    ASSERT_TRUE(built.succeeded) << built.output;
    const program::FileSource source(built.image.string());
    const EmbeddedSources sources = embedded::ReadEmbeddedSources(source, program::LoadProgram(source));
    EXPECT_EQ(Files(sources), (std::map<std::string, std::string>{{"defs.qc", defs}}));
    EXPECT_TRUE(sources.warnings.empty()) << AllWarnings(sources);
}

// Guards against false finds: bytes of an ordinary image must not be taken for a table or an
// archive, not even as far as a warning.
TEST(EmbeddedSources, TheSharedImagesCarryNone) {
    if (SharedImages().empty()) GTEST_SKIP() << "no shared images";
    for (const auto& entry : std::filesystem::directory_iterator(SharedImages())) {
        if (entry.path().extension() != ".dat") continue;
        const program::FileSource source(entry.path().string());
        const EmbeddedSources sources = embedded::ReadEmbeddedSources(source, program::LoadProgram(source));
        EXPECT_TRUE(sources.files.empty()) << entry.path();
        EXPECT_TRUE(sources.warnings.empty()) << entry.path() << ": " << AllWarnings(sources);
    }
}

}  // namespace
}  // namespace morlo::test
