#pragma once
// The indentation of statement lines and the flag that ends a line with ";".

#include <cstdint>

namespace morlo::text {

// Tabs written before a statement line; a lowering from 0 wraps to 255.
extern std::uint8_t indentDepth;
extern bool needsSemicolon;

// Writes as many tabs as the indentation depth.
void WriteIndentText();
void ResetIndent();

}  // namespace morlo::text
