/*
 * Loads an image into the process-wide tables by way of a temporary file, and resets those tables
 * before each load as well as after each test.
 */
#include "support/loaded_image.h"

#include "decompiler/decompiler_state.h"
#include "image/image.h"
#include "platform/console.h"
#include "text/node.h"

namespace morlo::test {

void LoadedImageTest::Load(const ImageBuilder& image) {
    TearDown();
    image.WriteTo(dir_.Path() / "image.dat");
    image::inputPath = (dir_.Path() / "image.dat").string();
    image::LoadImage();
}

void LoadedImageTest::TearDown() {
    console::Discard();
    decompiler::ResetDecompiler();
    image::ResetImage();
    text::node_pool::Reset();
}

}  // namespace morlo::test
