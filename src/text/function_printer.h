#pragma once
// Whole QuakeC function definitions.

#include <cstdint>

#include "image/records.h"

namespace morlo::text {

// Writes "type(parameters) name" and answers the first slot after the parameters.
std::int64_t WriteFunctionHeader(const image::FunctionRecord& record);
// Writes the rest: the builtin number, or the frame header, braces, locals and statements.
void WriteFunctionBody(const image::FunctionRecord& record, std::int64_t slot);
// Forgets what the locals scans learnt of the slots, for another image.
void ResetLocalScan();

}  // namespace morlo::text
