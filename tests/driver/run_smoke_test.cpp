/*
 * Runs an image to which nothing was added through the whole program in-process, and pins the
 * complete console text and the exit code.
 */
#include <gtest/gtest.h>

#include "support/image_builder.h"
#include "support/run_capture.h"

namespace morlo::test {
namespace {

TEST(RunSmoke, EmptyImageWritesTheThreeDeclarationFiles) {
    ImageBuilder image;
    RunResult result = RunInProcess(image);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.console, Lines({"MORLO32 - QuakeC decompiler", "Decompiling ../image.dat...",
                                     "    0/0 procedures decompiled", "", "Extracting 0 files...", "",
                                     "Writing system variables (!DATASYS.QC)",
                                     "Writing global variables (!GLOBALS.QC)",
                                     "Writing object fields (!OBJDATA.QC)"}));
    // With no functions there is no source file beside the three declaration files that the
    // console names.
    EXPECT_EQ(result.files.size(), 3u);
}

}  // namespace
}  // namespace morlo::test
