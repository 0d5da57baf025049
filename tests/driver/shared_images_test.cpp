/*
 * Runs the built program on each .dat file of the shared images and compares its exit code with
 * the recorded one.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "support/run_capture.h"

namespace morlo::test {
namespace {
namespace fs = std::filesystem;

TEST(SharedImages, EveryImageEndsWithItsExpectedExitCode) {
    const fs::path images = SharedImages();
    if (images.empty()) GTEST_SKIP() << "no shared images";
    int runs = 0;
    for (const auto& entry : fs::directory_iterator(images)) {
        if (entry.path().extension() != ".dat") continue;
        const std::string name = entry.path().stem().string();
        // Stays -1 when the file cannot be opened, so a missing expectation is not read as 0.
        int expected = -1;
        std::ifstream(images / "expected" / name / "exit-code") >> expected;
        TempDir dir;
        EXPECT_EQ(RunBinary(dir, {entry.path().string()}).exitCode, expected) << name;
        ++runs;
    }
    EXPECT_GT(runs, 0);
}

}  // namespace
}  // namespace morlo::test
