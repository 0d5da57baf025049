#pragma once
// How a 32-bit float reads in the decompiled source.

#include <cstdint>
#include <string>

namespace morlo::text {

// As many decimals (at most six) as make the value whole in 32-bit float arithmetic;
// exponent form from 2^120 on; "Nan", "+Inf", "-Inf".
std::string FloatText(float value);
// The same for the raw bits of a float word.
std::string FloatTextOfWord(std::uint32_t word);
// Writes FloatTextOfWord(word); a whole number, as most constants and frame numbers are, without
// building a string (functions x100: 864 to 842 M instructions).
void WriteFloatOfWord(std::uint32_t word);

}  // namespace morlo::text
