#pragma once
// Literals spelled so that the compilers read them back to the same bits and bytes.

#include <cstdint>
#include <string>
#include <string_view>

namespace morlo::recovery {

// A float as a plain decimal (no exponent: qcc's lexer reads digits and dots only). False when
// no literal reads back to these bits (a NaN); the text is then the nearest form.
bool SpellFloat(float value, std::string& out);

// An int with fteqcc's suffix, which a plain number would make a float.
void SpellInteger(std::int32_t value, std::string& out);

// A string in quotes; false when a byte cannot be spelled in qcc's language (a backslash).
bool SpellString(std::string_view bytes, std::string& out);

}  // namespace morlo::recovery
