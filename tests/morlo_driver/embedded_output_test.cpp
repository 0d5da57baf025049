// morlo writes the source files an image carries into DIR/embedded beside the decompiled source,
// names the count in its summary, and keeps every name inside that directory.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "morlo_driver/run.h"
#include "program/program.h"
#include "support/embedded_writer.h"
#include "support/image_damage.h"
#include "support/program_writer.h"
#include "support/run_capture.h"

namespace morlo::test {
namespace {
namespace fs = std::filesystem;


TEST(MorloEmbedded, ExtractsTheSourcesBesideTheDecompiledOnes) {
    const TempDir dir;
    Bytes image = WriteProgram(FunctionlessProgram(), {Dialect::kFte16}).bytes;
    // The third name climbs two levels. Taken literally from out/embedded it would land in the
    // test's own directory, beside image.dat.
    const Bytes zip = ZipArchive({{"progs.src", "progs.dat\ndefs.qc\n"},
                                  {"lib/defs.qc", "void() main = {};\n"},
                                  {"../../escape.qc", "// out\n"}});
    // The archive goes after the last byte of the finished program, so the program's own bytes
    // stay as they were written.
    image.insert(image.end(), zip.begin(), zip.end());
    WriteBytes(dir.Path() / "image.dat", image);
    const fs::path out = dir.Path() / "out";
    std::ostringstream summary, messages;
    const int exitCode =
        morlo_driver::Run({"morlo", "-o", out.string(), (dir.Path() / "image.dat").string()}, summary, messages);
    // Fatal, because the checks below read files that only a successful run leaves.
    ASSERT_EQ(exitCode, morlo_driver::kWritten) << messages.str();
    // The leading line break requires this to be a line of its own after the ordinary summary,
    // whose wording is left open here.
    EXPECT_TRUE(summary.str().ends_with("\nmorlo: 3 embedded source files extracted to " + out.string() +
                                        "/embedded\n"))
        << summary.str();
    EXPECT_NE(messages.str().find("warning: embedded file \"../../escape.qc\" written as \"escape.qc\""),
              std::string::npos)
        << messages.str();
    EXPECT_TRUE(fs::is_regular_file(out / "progs.src"));
    EXPECT_EQ(ReadFile(out / "embedded" / "progs.src"), "progs.dat\ndefs.qc\n");
    EXPECT_EQ(ReadFile(out / "embedded" / "lib" / "defs.qc"), "void() main = {};\n");
    EXPECT_EQ(ReadFile(out / "embedded" / "escape.qc"), "// out\n");
    // The two entries are image.dat and out. A file written to the literal "../../escape.qc" would
    // be a third.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator()), 2);
}

TEST(MorloEmbedded, NoSummaryLineWithoutEmbeddedSources) {
    const TempDir dir;
    Bytes image = WriteProgram(FunctionlessProgram(), {Dialect::kFte16}).bytes;
    // An archive without entries is still appended, so this covers an image that carries an
    // archive but no sources, which differs from one with nothing after the program.
    const Bytes empty = EmptyZipArchive();
    image.insert(image.end(), empty.begin(), empty.end());
    WriteBytes(dir.Path() / "image.dat", image);
    std::ostringstream summary, messages;
    const fs::path out = dir.Path() / "out";
    EXPECT_EQ(morlo_driver::Run({"morlo", "-o", out.string(), (dir.Path() / "image.dat").string()}, summary, messages),
              morlo_driver::kWritten);
    EXPECT_EQ(summary.str().find("embedded"), std::string::npos) << summary.str();
    // The directory must not be made in advance and then left empty.
    EXPECT_FALSE(fs::exists(out / "embedded"));
}

}  // namespace
}  // namespace morlo::test
