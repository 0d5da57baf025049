// The built program on every real image, each run compared byte for byte with what the image's
// expected folder records.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_capture.h"

namespace morlo::test {
namespace {
namespace fs = std::filesystem;

// The names of the shared images, without ".dat"; none when the shared folder is absent.
std::vector<std::string> ImageNames() {
    std::vector<std::string> names;
    if (SharedImages().empty()) return names;
    for (const auto& entry : fs::directory_iterator(SharedImages()))
        if (entry.path().extension() == ".dat") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Empty when equal; else the first line that differs, which says more than two whole files.
std::string FirstDifference(const std::string& written, const std::string& wanted) {
    if (written == wanted) return "";
    const auto differs = std::mismatch(written.begin(), written.end(), wanted.begin(), wanted.end()).first;
    const std::size_t at = static_cast<std::size_t>(differs - written.begin());
    const std::size_t lineEnd = at == 0 ? std::string::npos : written.rfind('\n', at - 1);
    const std::size_t from = lineEnd == std::string::npos ? 0 : lineEnd + 1;
    const std::size_t line = static_cast<std::size_t>(std::count(written.begin(), written.begin() + from, '\n')) + 1;
    return "line " + std::to_string(line) + ": written \"" + written.substr(from, at - from + 40) +
           "\", expected \"" + wanted.substr(from, at - from + 40) + "\"";
}

std::map<std::string, std::string> ExpectedFiles(const fs::path& expected) {
    std::map<std::string, std::string> files;
    if (!fs::is_directory(expected / "files")) return files;
    for (const auto& entry : fs::directory_iterator(expected / "files"))
        files[entry.path().filename().string()] = ReadFile(entry.path());
    return files;
}

class EndToEnd : public testing::TestWithParam<std::string> {};

// Instantiated only for images that are there.
TEST_P(EndToEnd, MatchesTheExpectedRun) {
    const std::string name = GetParam();
    const fs::path image = SharedImages() / (name + ".dat");
    const fs::path expected = SharedImages() / "expected" / name;
    ASSERT_TRUE(fs::is_directory(expected)) << "no expected run for " << name;

    TempDir dir;
    RunResult result = RunBinary(dir, {image.string()});
    // The run names the image by the path it was given; the record names it as "<name>.dat".
    std::string console = MaskAddress(result.console);
    const std::string given = "Decompiling " + image.string() + "...";
    const std::size_t at = console.find(given);
    if (at != std::string::npos) console.replace(at, given.size(), "Decompiling " + name + ".dat...");

    EXPECT_EQ(console, ReadFile(expected / "console.txt"));
    EXPECT_EQ(result.exitCode, std::stoi(ReadFile(expected / "exit-code")));
    const std::map<std::string, std::string> files = ExpectedFiles(expected);
    std::vector<std::string> written, wanted;
    for (const auto& [file, bytes] : result.files) written.push_back(file);
    for (const auto& [file, bytes] : files) wanted.push_back(file);
    ASSERT_EQ(written, wanted);
    for (const auto& [file, bytes] : files) EXPECT_EQ(FirstDifference(result.files.at(file), bytes), "") << file;
}

std::string TestName(const testing::TestParamInfo<std::string>& info) {
    std::string name = info.param;
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(SharedImages, EndToEnd, testing::ValuesIn(ImageNames()), TestName);
// Without the shared folder there is nothing to run.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(EndToEnd);

TEST(EndToEndImages, EveryImageHasAnExpectedRun) {
    if (SharedImages().empty()) GTEST_SKIP() << "no shared images";
    const std::vector<std::string> names = ImageNames();
    EXPECT_FALSE(names.empty());
    std::vector<std::string> expected;
    for (const auto& entry : fs::directory_iterator(SharedImages() / "expected"))
        if (entry.is_directory()) expected.push_back(entry.path().filename().string());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
}

}  // namespace
}  // namespace morlo::test
