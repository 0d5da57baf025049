#include <gtest/gtest.h>

#include "support/image_builder.h"
#include "support/run_capture.h"

namespace morlo::test {
namespace {

constexpr const char* kBanner = "MORLO32 - QuakeC decompiler";

// What a run of the empty image prints when it reads `path`.
std::string DecompiledConsole(const std::string& path) {
    return Lines({kBanner, "Decompiling " + path + "...", "    0/0 procedures decompiled", "",
                  "Extracting 0 files...", "", "Writing system variables (!DATASYS.QC)",
                  "Writing global variables (!GLOBALS.QC)", "Writing object fields (!OBJDATA.QC)"});
}

// "@" in an argument stands for the test's directory, for absolute paths.
std::vector<std::string> Expanded(const std::vector<std::string>& arguments, const std::string& dir) {
    std::vector<std::string> expanded;
    for (std::string argument : arguments) {
        // Only the first "@" is replaced: with dir "/tmp/x", "@/image.dat" becomes
        // "/tmp/x/image.dat". The loop variable is a copy, so the case table stays unchanged.
        if (const auto at = argument.find('@'); at != std::string::npos) argument.replace(at, 1, dir);
        expanded.push_back(argument);
    }
    return expanded;
}

struct ArgumentCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string reads;  // the image path the run decompiles; empty for the syntax line
};

TEST(Arguments, ChooseTheImageOrTheSyntaxLine) {
    // The first non-empty argument decides. An absolute path also begins with "/", so that
    // character alone must not bring up the syntax line.
    const ArgumentCase cases[] = {
        {"no argument", {}, "Progs.dat"},
        {"relative path", {"../image.dat"}, "../image.dat"},
        {"absolute path", {"@/image.dat"}, "@/image.dat"},
        {"only the first of two", {"../image.dat", "../missing.dat"}, "../image.dat"},
        {"a later syntax request is ignored", {"../image.dat", "-h"}, "../image.dat"},
        {"empty arguments are skipped", {"", "", "../image.dat"}, "../image.dat"},
        {"only empty arguments", {"", ""}, "Progs.dat"},
        {"-h", {"-h"}, ""},
        {"-", {"-"}, ""},
        {"/?", {"/?"}, ""},
        {"/? before a path", {"/?", "../image.dat"}, ""},
        {"syntax request after an empty one", {"", "-x"}, ""},
    };
    const ImageBuilder image;
    const std::vector<std::uint8_t> bytes = image.Bytes();
    const std::string progs(bytes.begin(), bytes.end());
    for (const ArgumentCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        image.WriteTo(dir.Path() / "image.dat");
        image.WriteTo(dir.Path() / "out" / "Progs.dat");
        RunResult result = RunInProcessWithArguments(dir, Expanded(c.arguments, dir.Path().string()));
        EXPECT_EQ(result.exitCode, 0);
        if (c.reads.empty()) {
            EXPECT_EQ(result.console, Lines({kBanner, "Syntax :  MORLO32 [Progs.dat file path and name]"}));
            // Comparing the whole map also proves that a syntax run creates no file.
            EXPECT_EQ(result.files, (std::map<std::string, std::string>{{"Progs.dat", progs}}));
        } else {
            EXPECT_EQ(result.console, DecompiledConsole(Expanded({c.reads}, dir.Path().string())[0]));
            // Progs.dat and the three declaration files. The size is checked first because
            // operator[] below would insert a missing entry.
            EXPECT_EQ(result.files.size(), 4u);
            EXPECT_EQ(result.files["Progs.dat"], progs);
        }
    }
}

}  // namespace
}  // namespace morlo::test
