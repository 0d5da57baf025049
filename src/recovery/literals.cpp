#include "recovery/literals.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace morlo::recovery {
namespace {

// qcc reads a literal with atof and narrows the double to a float.
bool ReadsBackAs(std::string_view text, float value) {
    double read = 0;
    std::from_chars(text.data(), text.data() + text.size(), read);
    return std::bit_cast<std::uint32_t>(static_cast<float>(read)) == std::bit_cast<std::uint32_t>(value);
}

// Fixed notation, in `buffer`: as long as any float's.
template <typename Number>
std::string_view Fixed(Number value, std::array<char, 400>& buffer) {
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
    return {buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data())};
}

}  // namespace

bool SpellFloat(float value, std::string& out) {
    if (std::isnan(value)) {
        out += "0";
        return false;
    }
    if (std::isinf(value)) {
        // Past the largest float, atof's double narrows to infinity.
        out += value < 0 ? "-1" : "1";
        out += std::string(39, '0') + ".0";
        return true;
    }
    std::array<char, 400> buffer;
    // Most literals are whole numbers, not negative, that a float holds exactly: the integer spells
    // them alike at a fraction of the cost (2% of a run on nodogs).
    if (value < 16777216.0f && !std::signbit(value) && value == std::trunc(value)) {
        const auto whole = static_cast<std::int32_t>(value);
        out.append(buffer.data(), std::to_chars(buffer.data(), buffer.data() + buffer.size(), whole).ptr);
        return true;
    }
    std::string_view text = Fixed(value, buffer);
    // The shortest float form can round differently once read as a double and narrowed.
    if (!ReadsBackAs(text, value)) text = Fixed(static_cast<double>(value), buffer);
    out += text;
    // hcc reads a literal without a dot as a 32-bit integer.
    if (std::fabs(value) >= 2147483648.0f && text.find('.') == std::string_view::npos) out += ".0";
    return true;
}

void SpellInteger(std::int32_t value, std::string& out) {
    out += std::to_string(value);
    out += 'i';
}

bool SpellString(std::string_view bytes, std::string& out) {
    bool spelled = true;
    out += '"';
    for (const char c : bytes) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '"') {
            out += "\\\"";
        } else if (c == '\\') {
            out += "\\\\";
            spelled = false;
        } else {
            out += c;
        }
    }
    out += '"';
    return spelled;
}

}  // namespace morlo::recovery
