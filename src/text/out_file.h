#pragma once
// Where printed text goes: `outFile`, the one output file open at a time; while a statement
// line is printed straight into its buffer, the spare room there (see direct_print.h); while a
// statement is measured before it is printed, a byte counter.

#include <string_view>

#include "platform/text_file.h"

namespace morlo::text {

extern TextFile outFile;

void Write(std::string_view text);
// Writes text and a CR LF line end.
void WriteLine(std::string_view text = {});

// While true, writes only count (see statement_limits.h) and console diagnostics are held back.
bool Measuring();

}  // namespace morlo::text
