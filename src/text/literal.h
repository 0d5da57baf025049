#pragma once
// Literals: escaping of texts from the string table, and vector constants.

#include <cstdint>
#include <string>

namespace morlo::text {

// The text at a string offset with line feeds, quotes and backslashes escaped. Each character
// the escaping does not know writes one console line.
std::string EscapeString(std::int32_t offset);
void WriteEscapedString(std::int32_t offset);
// The vector in the three global words from `slot` on, as a constant: 'x y z'.
std::string VectorText(std::int64_t slot);

}  // namespace morlo::text
