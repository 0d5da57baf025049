#pragma once
// Where printed text goes: `outFile`, the one output file open at a time; while a statement
// line is printed straight into its buffer, the spare room there (see direct_print.h); while a
// statement is measured before it is printed, a byte counter.

#include <string_view>

#include "platform/text_file.h"
#include "text/direct_print.h"
#include "text/statement_limits.h"

namespace morlo::text {

extern TextFile outFile;

// Every token printed passes here: inline, with DirectPrint's puts, it is about 6% of a nodogs
// run.
inline void Write(std::string_view text) {
    if (DirectPrint::Active())
        DirectPrint::Put(text);
    else if (StatementMeasure::Active())
        StatementMeasure::Count(text.size());
    else
        outFile.Write(text);
}

// Writes text and a CR LF line end.
inline void WriteLine(std::string_view text = {}) {
    if (DirectPrint::Active())
        DirectPrint::PutLine(text);
    else if (StatementMeasure::Active())
        StatementMeasure::Count(text.size() + 2);
    else
        outFile.WriteLine(text);
}

// While true, writes only count (see statement_limits.h) and console diagnostics are held back.
bool Measuring();

}  // namespace morlo::text
