#pragma once
// Turns every function's code into its statement list.

#include <cstddef>

namespace morlo::decompiler {

// Translates every function but function 0, writing the progress lines.
void DecompileAll();
// Translates function `number` (1 or more) and appends its entry to bodyLists.
void TranslateFunction(std::size_t number);

}  // namespace morlo::decompiler
