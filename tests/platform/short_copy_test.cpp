#include <gtest/gtest.h>

#include <string>

#include "platform/short_copy.h"

namespace morlo {
namespace {

// Every size on both sides of each way of copying: exactly the text, nothing after it.
TEST(CopyText, CopiesEverySizeExactly) {
    const std::string source = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGH";
    for (std::size_t size = 0; size <= 40; ++size) {
        SCOPED_TRACE(size);
        std::string target(48, '#');
        char* end = CopyText(target.data(), std::string_view(source).substr(3, size));
        EXPECT_EQ(end, target.data() + size);
        EXPECT_EQ(target, source.substr(3, size) + std::string(48 - size, '#'));
    }
}

}  // namespace
}  // namespace morlo
