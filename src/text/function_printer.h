#pragma once
// Whole QuakeC function definitions.

#include <cstddef>
#include <cstdint>

namespace morlo::text {

// Writes "type(parameters) name" of the function with record `number` and answers the first
// slot after the parameters.
std::int64_t WriteFunctionHeader(std::size_t number);
// Writes the rest: the builtin number, or the frame header, braces, locals and statements.
void WriteFunctionBody(std::size_t number, std::int64_t slot);
// Forgets what the locals scans learnt of the slots, for another image.
void ResetLocalScan();

}  // namespace morlo::text
