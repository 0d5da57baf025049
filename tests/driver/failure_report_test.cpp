#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/image_builder.h"
#include "support/run_capture.h"

namespace morlo::test {
namespace {

constexpr const char* kBanner = "MORLO32 - QuakeC decompiler";
constexpr std::uint16_t kAddFloat = 6;

// The report of a failed open as the built program (module "morlo32") writes it.
std::string OpenFailure(const std::string& path) {
    return Lines({kBanner}) + "Exception EFOpenError in module morlo32 at XXXXXXXX.\nCannot open file " + path + "\r\n";
}

TEST(FailureReport, AnImageThatCannotBeOpened) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string message;  // the path as the report ends it
    };
    const Case cases[] = {
        {"default name", {}, "Progs.dat."},
        {"missing file", {"missing.dat"}, "missing.dat."},
        {"path ending in a full stop", {"missing."}, "missing."},
        {"missing absolute path", {"/nonexistent/progs.dat"}, "/nonexistent/progs.dat."},
        {"directory", {"../sub"}, "../sub."},
        {"current directory", {"."}, "."},
        // Opened as other files are, it would wait for a writer with nothing on the console.
        {"named pipe", {"../pipe"}, "../pipe."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::filesystem::create_directory(dir.Path() / "sub");
        ASSERT_EQ(::mkfifo((dir.Path() / "pipe").c_str(), 0600), 0);
        RunResult result = RunBinary(dir, c.arguments);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(MaskAddress(result.console), OpenFailure(c.message));
        EXPECT_TRUE(result.files.empty());
    }
}

// Not a regular file either, as `<(cat progs.dat)` hands one over.
TEST(FailureReport, AnAnonymousPipeAsTheImage) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const std::string path = "/dev/fd/" + std::to_string(ends[0]);
    TempDir dir;
    RunResult result = RunBinary(dir, {path});
    ::close(ends[0]);
    ::close(ends[1]);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(MaskAddress(result.console), OpenFailure(path + "."));
    EXPECT_TRUE(result.files.empty());
}

// Standard output fails at its first write, before the first file: no file is written, whatever
// the image's size.
TEST(FailureReport, AFailedWriteToStandardOutputEndsWithExitCode1) {
    for (const std::size_t gap : {std::size_t{0}, std::size_t{64} << 10}) {
        for (const std::vector<std::string>& arguments : {std::vector<std::string>{"-h"}, {"../image.dat"}}) {
            SCOPED_TRACE(testing::PrintToString(arguments) + (gap == 0 ? ", small image" : ", big image"));
            TempDir dir;
            ImageBuilder image;
            image.gap = gap;
            image.Function("f", "f.qc", {});
            image.WriteTo(dir.Path() / "image.dat");
            RunResult result = RunBinary(dir, arguments, "/dev/full");
            EXPECT_EQ(result.exitCode, 1);
            EXPECT_TRUE(result.files.empty());
        }
    }
}

// A parameter slot that holds the result of an addition: printing the function's header
// declares it, and only variables can be declared.
ImageBuilder ParameterHoldingAnExpression() {
    ImageBuilder image;
    const std::uint16_t x = image.Float("x", 1);
    const std::uint16_t sum = image.Temp();
    // Code at statement 0 would have its parameters written from paramSizes, undeclared.
    image.statements.push_back({});
    const std::int32_t f = image.Function("f", "f.qc", {Op(kAddFloat, x, x, sum)});
    image.functions[f].paramStart = sum;
    image.functions[f].paramCount = 1;
    image.functions[f].paramSizes[0] = 1;
    return image;
}

TEST(FailureReport, DeclaringAnExpressionIsRuntimeError210) {
    TempDir dir;
    ParameterHoldingAnExpression().WriteTo(dir.Path() / "image.dat");
    RunResult result = RunBinary(dir, {"../image.dat"});
    EXPECT_EQ(result.exitCode, 210);
    const std::string console = MaskAddress(result.console);
    // It strikes while f.qc is written, after the file's name on the console.
    const std::string report = "f.qcRuntime error 210 at XXXXXXXX\r\n";
    ASSERT_GE(console.size(), report.size());
    EXPECT_EQ(console.substr(console.size() - report.size()), report) << console;
}

}  // namespace
}  // namespace morlo::test
