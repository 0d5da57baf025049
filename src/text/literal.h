#pragma once
// String literals: escaping of texts from the string table.

#include <cstdint>
#include <string>

namespace morlo::text {

// The text at a string offset with line feeds, quotes and backslashes escaped. Each character
// the escaping does not know writes one console line.
std::string EscapeString(std::int32_t offset);
void WriteEscapedString(std::int32_t offset);

}  // namespace morlo::text
