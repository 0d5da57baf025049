#include "text/float_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace morlo::text {

// The decimal count depends on each product being rounded to float; wider intermediates would
// change it.
static_assert(FLT_EVAL_METHOD == 0, "float arithmetic must not use excess precision");

namespace {

constexpr float kExponentFormFrom = 0x1p120f;
constexpr float kWholeTextBelow = 1e18f;
constexpr int kMaxDecimals = 6;

bool IsIntegral(float v) { return std::isnan(v) || std::trunc(v) == v; }

int CountDecimals(float x) {
    int decimals = 0;
    for (float v = x; decimals < kMaxDecimals && !IsIntegral(v); ++decimals) v *= 10.0f;
    return decimals;
}

// A decimal expansion: its digits, then as many zeros as there are integer digits past them.
struct Digits {
    std::array<char, 24> chars;
    std::size_t count = 0;
    std::size_t integerLength = 0;

    char At(std::size_t i) const { return i < count ? chars[i] : '0'; }
};

// The magnitude rounded half-to-even to 17 decimals below 10, or to 18 significant digits from
// 10 on.
Digits DecimalDigits(double magnitude) {
    char buffer[64];
    const bool fixed = magnitude < 10;
    char* const end = fixed ? std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed, 17).ptr
                            : std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                            std::chars_format::scientific, 17).ptr;
    // "i.ddddddddddddddddd", or "d.ddddddddddddddddde+XX" with a positive exponent.
    char* const point = std::find(buffer, end, '.');
    char* const last = fixed ? end : std::find(point, end, 'e');
    Digits digits;
    char* out = std::copy(buffer, point, digits.chars.begin());
    out = std::copy(point + 1, last, out);
    digits.count = static_cast<std::size_t>(out - digits.chars.begin());
    digits.integerLength = static_cast<std::size_t>(point - buffer);
    if (!fixed) {
        int exponent = 0;
        std::from_chars(last + 2, end, exponent);
        digits.integerLength = static_cast<std::size_t>(exponent) + 1;
    }
    return digits;
}

// The digits rounded half away from zero to exactly `decimals` decimals, as
// "[-]integer[.fraction]".
std::string RoundHalfAway(const Digits& digits, int decimals, bool negative) {
    // A sign, a carried digit, at most 37 integer digits, the point and the decimals.
    char buffer[48];
    const std::size_t kept = digits.integerLength + static_cast<std::size_t>(decimals);
    char* first = buffer + 2;
    for (std::size_t i = 0; i < kept; ++i) first[i] = digits.At(i);
    if (digits.At(kept) >= '5') {
        std::size_t i = kept;
        while (i > 0 && first[i - 1] == '9') first[--i] = '0';
        if (i == 0) *--first = '1';
        else ++first[i - 1];
    }
    char* end = first + kept + (first < buffer + 2);
    if (decimals > 0) {
        char* point = end - decimals;
        std::copy_backward(point, end, end + 1);
        *point = '.';
        ++end;
    }
    if (negative) *--first = '-';
    return std::string(first, end);
}

// Two significant digits, rounded half up, and a four-digit exponent: " 1.3E+0036".
std::string ExponentText(float x) {
    char buffer[64];
    // Such large floats are integers, so no decimals means the exact value.
    auto end = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(static_cast<double>(x)),
                             std::chars_format::fixed, 0).ptr;
    std::string_view digits(buffer, end - buffer);
    int exponent = static_cast<int>(digits.size()) - 1;
    int leading = (digits[0] - '0') * 10 + (digits[1] - '0');
    if (digits[2] >= '5') ++leading;
    if (leading == 100) {
        leading = 10;
        ++exponent;
    }
    std::string exponentDigits = std::to_string(exponent);
    std::string text = std::signbit(x) ? "-" : " ";
    text += static_cast<char>('0' + leading / 10);
    text += '.';
    text += static_cast<char>('0' + leading % 10);
    text += "E+";
    text += std::string(4 - exponentDigits.size(), '0') + exponentDigits;
    return text;
}

// Whole numbers below 10^18 have at most 18 digits and no decimals: the decimal form reads as
// the integer itself. Frame numbers and most constants are such numbers.
std::string WholeText(float magnitude, bool negative) {
    char buffer[24];
    char* first = buffer + 1;
    char* const end = std::to_chars(first, buffer + sizeof buffer, static_cast<std::uint64_t>(magnitude)).ptr;
    if (negative) *--first = '-';
    return std::string(first, end);
}

}  // namespace

std::string FloatText(float value) {
    if (std::isnan(value)) return "Nan";
    if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
    const float magnitude = std::fabs(value);
    if (magnitude >= kExponentFormFrom) return ExponentText(value);
    const bool negative = std::signbit(value);
    if (magnitude < kWholeTextBelow && std::trunc(magnitude) == magnitude) return WholeText(magnitude, negative);
    return RoundHalfAway(DecimalDigits(magnitude), CountDecimals(value), negative);
}

std::string FloatTextOfWord(std::uint32_t word) { return FloatText(std::bit_cast<float>(word)); }

}  // namespace morlo::text
