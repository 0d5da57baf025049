#include "text/float_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "text/out_file.h"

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

// The digits of a float that is not whole, below 2^23, rounded half-to-even to 18 significant
// digits (to 17 decimals below 10). Its value is exactly m / 2^s (m below 2^24, s from 1 to 149),
// so with k integer digits those are the digits of m * 10^(18 - k) / 2^s, so rounded.
Digits FractionDigits(float magnitude) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(magnitude);
    const std::uint32_t exponent = bits >> 23;
    const std::uint64_t mantissa = (bits & 0x7FFFFF) | (exponent != 0 ? 0x800000 : 0);
    const int shift = 150 - static_cast<int>(std::max<std::uint32_t>(exponent, 1));
    const std::uint64_t whole = shift < 64 ? mantissa >> shift : 0;
    Digits digits;
    digits.integerLength = 1;
    for (std::uint64_t power = 10; power <= whole; power *= 10) ++digits.integerLength;
    unsigned __int128 scaled = mantissa;
    for (std::size_t i = digits.integerLength; i < 18; ++i) scaled *= 10;
    // The scaled value is below 2^81: from that shift on it is less than half of 2^shift.
    std::uint64_t rounded = 0;
    if (shift <= 81) {
        const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
        const unsigned __int128 rest = scaled & ((half << 1) - 1);
        rounded = static_cast<std::uint64_t>(scaled >> shift);
        if (rest > half || (rest == half && rounded % 2 != 0)) ++rounded;
    }
    // Zeros first: below 1 the rounded value has fewer than 18 digits.
    char text[18];
    char* const end = std::to_chars(text, text + sizeof text, rounded).ptr;
    const auto length = static_cast<std::size_t>(end - text);
    digits.count = sizeof text;
    std::fill_n(digits.chars.begin(), digits.count - length, '0');
    std::copy(text, end, digits.chars.begin() + (digits.count - length));
    return digits;
}

// A whole number from 10^18 on, to 18 significant digits rounded half-to-even.
Digits LargeWholeDigits(double magnitude) {
    char buffer[64];
    char* const end = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 17).ptr;
    // "d.ddddddddddddddddde+XX"
    char* const e = std::find(buffer, end, 'e');
    Digits digits;
    digits.chars[0] = buffer[0];
    digits.count = static_cast<std::size_t>(std::copy(buffer + 2, e, digits.chars.begin() + 1) - digits.chars.begin());
    int exponent = 0;
    std::from_chars(e + 2, end, exponent);
    digits.integerLength = static_cast<std::size_t>(exponent) + 1;
    return digits;
}

// Floats from 2^23 on are whole.
Digits DecimalDigits(float magnitude) {
    return magnitude < 0x1p23f ? FractionDigits(magnitude) : LargeWholeDigits(magnitude);
}

// The digits rounded half away from zero to exactly `decimals` decimals, as
// "[-]integer[.fraction]".
std::string RoundHalfAway(const Digits& digits, int decimals, bool negative) {
    // A sign, a carried digit, at most 37 integer digits, the point and the decimals.
    char buffer[48];
    const std::size_t kept = digits.integerLength + static_cast<std::size_t>(decimals);
    char* const keptDigits = buffer + 2;
    for (std::size_t i = 0; i < kept; ++i) keptDigits[i] = digits.At(i);
    char* first = keptDigits;
    if (digits.At(kept) >= '5') {
        std::size_t i = kept;
        while (i > 0 && keptDigits[i - 1] == '9') keptDigits[--i] = '0';
        if (i == 0) *--first = '1';
        else ++keptDigits[i - 1];
    }
    char* end = keptDigits + kept;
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
// Built in place: prefixing the sign to a std::to_string made every constant printed cost
// about twice as much, some 4% of a run of many functions.
bool IsWholeText(float magnitude) { return magnitude < kWholeTextBelow && std::trunc(magnitude) == magnitude; }

// The text lies in the object's own buffer, so it is read where it is made and never copied.
struct WholeText {
    char buffer[24];
    std::string_view text;

    WholeText(const WholeText&) = delete;
    WholeText(float magnitude, bool negative) {
        char* first = buffer + 1;
        char* const end = std::to_chars(first, buffer + sizeof buffer, static_cast<std::uint64_t>(magnitude)).ptr;
        if (negative) *--first = '-';
        text = {first, static_cast<std::size_t>(end - first)};
    }
};

}  // namespace

std::string FloatText(float value) {
    if (std::isnan(value)) return "Nan";
    if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
    const float magnitude = std::fabs(value);
    if (magnitude >= kExponentFormFrom) return ExponentText(value);
    const bool negative = std::signbit(value);
    if (IsWholeText(magnitude)) return std::string(WholeText(magnitude, negative).text);
    return RoundHalfAway(DecimalDigits(magnitude), CountDecimals(value), negative);
}

std::string FloatTextOfWord(std::uint32_t word) { return FloatText(std::bit_cast<float>(word)); }

void WriteFloatOfWord(std::uint32_t word) {
    const float value = std::bit_cast<float>(word);
    const float magnitude = std::fabs(value);
    if (IsWholeText(magnitude))  // false for a NaN or an infinity
        Write(WholeText(magnitude, std::signbit(value)).text);
    else
        Write(FloatText(value));
}

}  // namespace morlo::text
