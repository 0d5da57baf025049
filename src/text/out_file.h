#pragma once
// Where printed text goes: `outFile`, the one output file open at a time, or, while a
// statement is measured before it is printed, a byte counter.

#include <string_view>

#include "platform/text_file.h"
#include "text/statement_limits.h"

namespace morlo::text {

extern TextFile outFile;

inline void Write(std::string_view text) {
    if (StatementMeasure::Active())
        StatementMeasure::Count(text.size());
    else
        outFile.Write(text);
}

// Writes text and a CR LF line end.
inline void WriteLine(std::string_view text = {}) {
    if (StatementMeasure::Active())
        StatementMeasure::Count(text.size() + 2);
    else
        outFile.WriteLine(text);
}

// While true, writes only count (see statement_limits.h) and console diagnostics are held back.
bool Measuring();

}  // namespace morlo::text
