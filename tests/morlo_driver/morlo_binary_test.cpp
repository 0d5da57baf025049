// The built morlo started as a user starts it: exit codes, where its messages go, and what it
// leaves in the directory.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "support/image_builder.h"
#include "support/run_capture.h"

namespace morlo::test {
namespace {
namespace fs = std::filesystem;

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the binary with both streams sent to files in the test's directory, then reads them back.
Outcome RunMorlo(const fs::path& dir, const std::vector<std::string>& arguments) {
    const fs::path outPath = dir / "stdout.txt";
    const fs::path errPath = dir / "stderr.txt";
    // The order matters: a braced list is evaluated from left to right, so the process has run
    // before its output files are read.
    Outcome outcome{Spawn(MORLO_BINARY, dir, arguments, outPath, errPath), ReadFile(outPath), ReadFile(errPath)};
    // Both captures are removed so that a later look at the directory finds only what the test and
    // morlo put there.
    fs::remove(outPath);
    fs::remove(errPath);
    return outcome;
}

// gtest builds a new fixture object for each test, so no test sees files left by another.
class MorloBinary : public testing::Test {
protected:
    TempDir dir_;
    const fs::path& Dir() const { return dir_.Path(); }
};

TEST_F(MorloBinary, ImagesThatCannotBeReadFailWithTheirNameAndWriteNothing) {
    ::mkfifo((Dir() / "fifo.dat").c_str(), 0644);
    fs::create_directory(Dir() / "folder.dat");
    const std::vector<std::uint8_t> image = ImageBuilder().Bytes();
    // Writes the first 70 bytes of a valid image, which must therefore be at least that long. The
    // stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before morlo opens it.
    std::ofstream(Dir() / "cut.dat", std::ios::binary).write(reinterpret_cast<const char*>(image.data()), 70);
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here, so a
    // run that opened it plainly would hang rather than fail. For the cut image only the name in
    // front of the message is fixed.
    const std::pair<std::string, std::string> cases[] = {
        {"missing.dat", "morlo: missing.dat: cannot open: No such file or directory\n"},
        {"fifo.dat", "morlo: fifo.dat: not a regular file\n"},
        {"folder.dat", "morlo: folder.dat: not a regular file\n"},
        {"cut.dat", "morlo: cut.dat: "},
    };
    for (const auto& [name, message] : cases) {
        SCOPED_TRACE(name);
        const Outcome outcome = RunMorlo(Dir(), {name});
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_TRUE(outcome.err.starts_with(message)) << outcome.err;
        EXPECT_EQ(outcome.out, "");
    }
    // "cut" is the directory that would be derived from cut.dat.
    EXPECT_FALSE(fs::exists(Dir() / "cut")) << "a failed run made its output directory";
}

TEST_F(MorloBinary, ATinyImageIsWrittenWithASummary) {
    fs::create_directory(Dir() / "id1");
    ImageBuilder().WriteTo(Dir() / "id1" / "progs.dat");
    // The directory takes its name from the image but is made where morlo runs: progs, not
    // id1/progs.
    const Outcome outcome = RunMorlo(Dir(), {"id1/progs.dat"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    // The counts are the decompiler's; the form is the driver's.
    EXPECT_TRUE(std::regex_match(outcome.out, std::regex("morlo: [0-9]+ files? written to progs: [0-9]+ functions?, "
                                                         "[0-9]+ warnings?(, [0-9]+ gotos?)?\n")))
        << outcome.out;
    EXPECT_TRUE(fs::is_regular_file(Dir() / "progs" / "progs.src"));

    // The first run left progs filled, so the second must refuse it. -q does not silence the
    // error.
    const Outcome again = RunMorlo(Dir(), {"-q", "id1/progs.dat"});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_EQ(again.err, "morlo: id1/progs.dat: progs: the directory is not empty (--force replaces the files morlo writes)\n");
    // With -f the same directory is accepted, and -q leaves standard output empty.
    const Outcome forced = RunMorlo(Dir(), {"-qf", "id1/progs.dat"});
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_EQ(forced.out, "");
}

// A name from the image that holds a line break and a terminal escape stays on one line, escaped.
TEST_F(MorloBinary, ControlBytesInMessagesAreEscaped) {
    ImageBuilder image;
    // The hexadecimal escape ends before '[', which is no hexadecimal digit, so the name holds the
    // single byte 0x1b followed by "[31m".
    image.Float("two\nlines\x1b[31m", 1);
    image.WriteTo(Dir() / "image.dat");
    const Outcome outcome = RunMorlo(Dir(), {"image.dat"});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    EXPECT_NE(outcome.err.find("two\\x0alines\\x1b[31m"), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.err.find('\x1b'), std::string::npos);
    // One line break means one message. A raw break from the name would make it two.
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
}

TEST_F(MorloBinary, AnImageInsideTheDirectoryUnderAnOutputNameIsKept) {
    fs::create_directory(Dir() / "src");
    // The image bears the name of a file morlo itself writes, inside the chosen output directory,
    // so even -f must not replace it.
    ImageBuilder().WriteTo(Dir() / "src" / "progs.src");
    const std::string image = ReadFile(Dir() / "src" / "progs.src");
    const Outcome outcome = RunMorlo(Dir(), {"-f", "-o", "src", "src/progs.src"});
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(outcome.err, "morlo: src/progs.src: src/progs.src: refused to replace the input image\n");
    EXPECT_EQ(ReadFile(Dir() / "src" / "progs.src"), image);
    // The image is still the only entry, so the refusal came before other output files were left
    // there.
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir() / "src"), fs::directory_iterator()), 1);
}

TEST_F(MorloBinary, ASummaryThatCannotBeWrittenFailsTheRun) {
    ImageBuilder().WriteTo(Dir() / "progs.dat");
    // Writes to /dev/full fail on Linux as if the disk were full. Spawn is called directly because
    // RunMorlo would send standard output to a file.
    const int exitCode = Spawn(MORLO_BINARY, Dir(), {"-o", "src", "progs.dat"}, "/dev/full", Dir() / "stderr.txt");
    EXPECT_EQ(exitCode, 1);
    EXPECT_EQ(ReadFile(Dir() / "stderr.txt"), "morlo: cannot write to standard output\n");
}

TEST_F(MorloBinary, UsageErrorsExitWithTwoAndTheShortUsage) {
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{}, {"--bogus", "a.dat"}, {"a.dat", "b.dat"}, {"a.dat", "-o"}}) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        const Outcome outcome = RunMorlo(Dir(), arguments);
        EXPECT_EQ(outcome.exitCode, 2);
        EXPECT_TRUE(outcome.err.starts_with("morlo: ")) << outcome.err;
        // The reason at the start varies with the arguments; only this closing usage text is the
        // same for the four cases.
        EXPECT_TRUE(outcome.err.ends_with("Usage: morlo [OPTIONS] IMAGE\nTry 'morlo --help' for more information.\n"));
        EXPECT_EQ(outcome.out, "");
    }
    const Outcome help = RunMorlo(Dir(), {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: morlo [OPTIONS] IMAGE\n"));
}

}  // namespace
}  // namespace morlo::test
