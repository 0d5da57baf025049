#include "recovery/literals.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace morlo::recovery {
namespace {

// qcc reads a literal with atof and narrows the double to a float.
bool ReadsBackAs(const std::string& text, float value) {
    const float read = static_cast<float>(std::strtod(text.c_str(), nullptr));
    return std::bit_cast<std::uint32_t>(read) == std::bit_cast<std::uint32_t>(value);
}

template <typename Number>
std::string Fixed(Number value) {
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return std::string(buffer, result.ptr);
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
    std::string text = Fixed(value);
    // The shortest float form can round differently once read as a double and narrowed.
    if (!ReadsBackAs(text, value)) text = Fixed(static_cast<double>(value));
    // hcc reads a literal without a dot as a 32-bit integer.
    if (std::fabs(value) >= 2147483648.0f && text.find('.') == std::string::npos) text += ".0";
    out += text;
    return true;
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
