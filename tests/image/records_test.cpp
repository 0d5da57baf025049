/*
 * Checks the text given for type codes: some have a name, and the others tested show their decimal
 * number, up to 255.
 */
#include <gtest/gtest.h>

#include "image/records.h"

namespace morlo::test {
namespace {

TEST(TypeNames, NamedCodesAndNumberedOnes) {
    const std::pair<std::uint8_t, const char*> cases[] = {
        {0, "void"},          {3, "vector"},         {5, "<objdata>"},      {6, "<function>"},
        {7, "<type 7>"},      {10, "<type 10>"},     {99, "<type 99>"},     {100, "<type 100>"},
        {208, "<type 208>"},  {255, "<type 255>"},
    };
    // The int makes a failure message show a number, not a character.
    for (const auto& [code, name] : cases) EXPECT_EQ(image::TypeName(code), name) << "code " << int{code};
}

}  // namespace
}  // namespace morlo::test
