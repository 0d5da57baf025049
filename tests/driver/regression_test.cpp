// The smallest images of each kind of fault that fuzzing and hostile images found, run through
// the built program: each must end with its report and exit code.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/run_capture.h"

namespace morlo::test {
namespace {
namespace fs = std::filesystem;

std::string Report(const std::string& kind, const std::string& message) {
    return "Exception " + kind + " in module morlo32 at XXXXXXXX.\n" + message + "\r\n";
}

struct Fixture {
    const char* file;  // in tests/driver/fixtures
    int exitCode;
    std::string consoleEnd;
    std::string sourceText;  // what a.qc holds, when the run gets that far
};

TEST(Regression, EachFixtureEndsWithItsReport) {
    const std::string programBreak = Report("Exception", "Program Break.");
    const Fixture fixtures[] = {
        // A call through a slot that no definition names is an untyped call of a placeholder.
        {"call-through-undefined-slot.dat", 0, Lines({"Writing object fields (!OBJDATA.QC)"}),
         Lines({"void() f = ", "{", "\t?/0000001C\\?();", "};", ""})},
        // Twelve function records over the same hundred statements: more translation than the
        // file can hold four times over.
        {"overlapping-functions.dat", 1, Lines({"    0/12 procedures decompiled"}) + programBreak, ""},
        // Three hundred do-while loops in an if block, all beginning at its opening: each search
        // passes the openings inserted before.
        {"long-do-while-searches.dat", 1, Lines({"    0/1 procedures decompiled"}) + programBreak, ""},
        // A vector whose name runs 32 KiB to the end of the strings, read as a float 2100 times.
        {"string-table-growth.dat", 1,
         Lines({"    0/1 procedures decompiled"}) + Report("EStreamError", "Out of memory while expanding memory stream."),
         ""},
        // An 8 MiB expression returned by nine statements: more than a run may write.
        {"output-past-the-allowance.dat", 1, "            a.qc" + programBreak, ""},
    };
    for (const Fixture& fixture : fixtures) {
        SCOPED_TRACE(fixture.file);
        TempDir dir;
        const fs::path image = fs::path(MORLO32_SOURCE_DIR) / "tests" / "driver" / "fixtures" / fixture.file;
        ASSERT_TRUE(fs::exists(image));
        const RunResult result = RunBinary(dir, {image.string()});
        EXPECT_EQ(result.exitCode, fixture.exitCode);
        EXPECT_TRUE(MaskAddress(result.console).ends_with(fixture.consoleEnd)) << MaskAddress(result.console);
        if (!fixture.sourceText.empty()) {
            EXPECT_EQ(result.files.at("a.qc"), fixture.sourceText);
        }
    }
}

}  // namespace
}  // namespace morlo::test
