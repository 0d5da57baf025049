#include "text/float_text.h"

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

// The magnitude rounded half-to-even to 17 decimals below 10, or to 18 significant digits
// (then zeros) from 10 on, as "integer[.fraction]".
std::string DecimalText(double magnitude) {
    char buffer[64];
    if (magnitude < 10) {
        auto end = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                 std::chars_format::fixed, 17).ptr;
        return std::string(buffer, end);
    }
    auto end = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                             std::chars_format::scientific, 17).ptr;
    // "d.ddddddddddddddddde+XX"; the exponent is positive from 10 on.
    std::string_view scientific(buffer, end - buffer);
    std::size_t e = scientific.find('e');
    std::string digits = std::string(scientific.substr(0, 1)) +
                         std::string(scientific.substr(2, e - 2));
    int exponent = 0;
    std::from_chars(scientific.data() + e + 2, end, exponent);
    std::size_t integerLength = static_cast<std::size_t>(exponent) + 1;
    if (integerLength >= digits.size())
        return digits + std::string(integerLength - digits.size(), '0');
    return digits.insert(integerLength, ".");
}

// Rounds "integer[.fraction]" half away from zero to exactly `decimals` decimals.
std::string RoundHalfAway(std::string_view text, int decimals) {
    std::size_t point = text.find('.');
    std::string digits(text.substr(0, point));
    std::string fraction(point == std::string_view::npos ? std::string_view()
                                                         : text.substr(point + 1));
    std::size_t kept = static_cast<std::size_t>(decimals);
    if (fraction.size() <= kept) fraction.resize(kept + 1, '0');
    digits += fraction.substr(0, kept);

    if (fraction[kept] >= '5') {
        std::size_t i = digits.size();
        while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
        if (i == 0) digits.insert(0, "1");
        else ++digits[i - 1];
    }
    if (kept == 0) return digits;
    return digits.insert(digits.size() - kept, ".");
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
std::string WholeText(float magnitude) {
    char buffer[24];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, static_cast<std::uint64_t>(magnitude)).ptr;
    return std::string(buffer, end);
}

}  // namespace

std::string FloatText(float value) {
    if (std::isnan(value)) return "Nan";
    if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
    const float magnitude = std::fabs(value);
    if (magnitude >= kExponentFormFrom) return ExponentText(value);
    std::string text = magnitude < kWholeTextBelow && std::trunc(magnitude) == magnitude
                           ? WholeText(magnitude)
                           : RoundHalfAway(DecimalText(magnitude), CountDecimals(value));
    return std::signbit(value) ? "-" + text : text;
}

std::string FloatTextOfWord(std::uint32_t word) { return FloatText(std::bit_cast<float>(word)); }

}  // namespace morlo::text
