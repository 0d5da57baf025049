/*
 * Checks that the literals SpellFloat and SpellString write keep their value, and that the
 * returned bool turns false for a value no literal can carry, though text is still written.
 */
#include "recovery/literals.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

namespace morlo::recovery {
namespace {

// Parsing goes through double, so the 1e39 spelled for infinity parses as finite and only
// overflows to infinity in the narrowing to float.
float ReadBack(const std::string& text) { return static_cast<float>(std::strtod(text.c_str(), nullptr)); }

TEST(SpellFloat, EveryKindOfFloatReadsBackToItsBits) {
    std::mt19937 random(20);
    std::uniform_int_distribution<std::uint32_t> bits;
    for (int k = 0; k < 200000; ++k) {
        const float value = std::bit_cast<float>(bits(random));
        // NaN has no exact spelling: SpellFloat returns false for it, which would fail the
        // assertion below.
        if (std::isnan(value)) continue;
        std::string text;
        ASSERT_TRUE(SpellFloat(value, text));
        // qcc's lexer takes digits, dots and a leading minus only.
        ASSERT_EQ(text.find_first_not_of("-0123456789."), std::string::npos) << text;
        ASSERT_NE(text.front(), '.');
        // Comparing bits tells -0 from 0, which == would treat as equal.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(ReadBack(text)), std::bit_cast<std::uint32_t>(value)) << text;
    }
}

TEST(SpellFloat, ShortFormsAndTheValuesNoLiteralSpells) {
    const struct {
        float value;
        const char* text;
        bool exact;
    } cases[] = {
        {0.0f, "0", true},
        {-0.0f, "-0", true},
        {0.1f, "0.1", true},
        {-3.75f, "-3.75", true},
        {16777215.0f, "16777215", true},
        {16777216.0f, "16777216", true},
        {-7.0f, "-7", true},
        {INFINITY, "1000000000000000000000000000000000000000.0", true},
        {3e9f, "3000000000.0", true},
        {NAN, "0", false},
    };
    for (const auto& c : cases) {
        std::string text;
        EXPECT_EQ(SpellFloat(c.value, text), c.exact) << c.text;
        EXPECT_EQ(text, c.text);
    }
}

TEST(SpellString, EscapesWhatQccReadsAsEscapes) {
    std::string text;
    EXPECT_TRUE(SpellString("a \"b\"\n\t\x80", text));
    // Quotes and the newline gain a backslash; the tab and byte 0x80 pass through raw.
    EXPECT_EQ(text, "\"a \\\"b\\\"\\n\t\x80\"");
    text.clear();
    EXPECT_FALSE(SpellString("back\\slash", text)) << "qcc has no escape for a backslash";
    // The backslash is still doubled despite the false result.
    EXPECT_EQ(text, "\"back\\\\slash\"");
}

}  // namespace
}  // namespace morlo::recovery
