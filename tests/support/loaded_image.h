#pragma once
// For tests that look at the process-wide tables themselves: loads an image in-process as a run
// does, and forgets everything afterwards.

#include <gtest/gtest.h>

#include "support/image_builder.h"
#include "support/run_capture.h"

namespace morlo::test {

class LoadedImageTest : public testing::Test {
protected:
    // Forgets any earlier load first, so one test can load several images.
    void Load(const ImageBuilder& image);
    void TearDown() override;

private:
    TempDir dir_;
};

}  // namespace morlo::test
