#include "text/float_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>

namespace morlo::text {
namespace {

constexpr std::uint32_t Bits(float value) { return std::bit_cast<std::uint32_t>(value); }

struct Case {
    std::uint32_t word;
    const char* text;
};

constexpr Case kCases[] = {
    {Bits(0.0f), "0"},
    {Bits(-0.0f), "-0"},
    {Bits(-1.0f), "-1"},
    {Bits(0.5f), "0.5"},
    {Bits(1.5f), "1.5"},
    {Bits(10.0f), "10"},
    {Bits(100.0f), "100"},
    {Bits(10.5f), "10.5"},
    {Bits(2.25f), "2.25"},
    {Bits(16777216.0f), "16777216"},
    {Bits(8388607.5f), "8388607.5"},

    // The decimal count follows float products, not the exact value.
    {Bits(0.1f), "0.1"},
    {Bits(0.3f), "0.3"},  // 0.3f * 10 is a tie that goes to even: exactly 3
    {Bits(0.15f), "0.15"},
    {Bits(0.7f), "0.7"},  // 0.69999998..., rounded up at the first decimal
    {Bits(1.0f / 3), "0.333333"},
    {Bits(0.001f), "0.001000"},
    {Bits(123456.789f), "123456.79"},
    {Bits(3.14159274f), "3.141593"},

    // Halves at the sixth decimal go away from zero.
    {Bits(0.0078125f), "0.007813"},
    {Bits(0.0390625f), "0.039063"},
    {Bits(-0.0390625f), "-0.039063"},
    {Bits(0.00390625f), "0.003906"},

    // Carries through every digit.
    {Bits(0.9999995f), "1.000000"},
    {0x3F7FFFFF, "1.000000"},  // just below 1
    {Bits(1e-6f), "0.000001"},

    // Next to 10, where the rounding switches from decimals to significant digits.
    {0x411FFFFF, "9.999999"},
    {0x41200001, "10.000001"},

    // Too small to show, but the sign stays.
    {Bits(1e-7f), "0.000000"},
    {Bits(-1e-7f), "-0.000000"},
    {0x00000001, "0.000000"},  // smallest subnormal
    {0x80000001, "-0.000000"},
    {0x007FFFFF, "0.000000"},  // largest subnormal
    {0x00800000, "0.000000"},  // smallest normal

    // Large integers print every digit; past 18 significant ones they read as zeros.
    {Bits(1e15f), "999999986991104"},
    {Bits(1e16f), "10000000272564224"},
    {Bits(-1e14f), "-100000000376832"},
    {Bits(1e20f), "100000002004087734000"},
    {Bits(1e36f), "999999961690316245000000000000000000"},
    {0x7B7FFFFF, "1329227916556753360000000000000000000"},  // just below 2^120
    {0xFB7FFFFF, "-1329227916556753360000000000000000000"},

    // Exponent form from 2^120 on.
    {0x7B800000, " 1.3E+0036"},
    {0xFB800000, "-1.3E+0036"},
    {0x7B800001, " 1.3E+0036"},
    {Bits(9.96e36f), " 1.0E+0037"},  // 9.959999...e36: 99.6 rounds to 100
    {Bits(-9.96e36f), "-1.0E+0037"},
    {Bits(1.25e37f), " 1.2E+0037"},  // the float is 1.2499999...e37
    {0x7F7FFFFF, " 3.4E+0038"},
    {0xFF7FFFFF, "-3.4E+0038"},

    {0x7FC00000, "Nan"},
    {0xFFC00000, "Nan"},
    {0x7F800001, "Nan"},  // signalling
    {0x7FFFFFFF, "Nan"},
    {0xFFFFFFFF, "Nan"},
    {0x7F800000, "+Inf"},
    {0xFF800000, "-Inf"},
};

TEST(FloatText, Table) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "word 0x" << std::hex << c.word);
        EXPECT_EQ(FloatTextOfWord(c.word), c.text);
        EXPECT_EQ(FloatText(std::bit_cast<float>(c.word)), c.text);
    }
}

}  // namespace
}  // namespace morlo::text
