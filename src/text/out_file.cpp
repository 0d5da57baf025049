#include "text/out_file.h"

#include "text/statement_limits.h"

namespace morlo::text {

TextFile outFile;

void Write(std::string_view text) {
    if (StatementMeasure::Active())
        StatementMeasure::Count(text.size());
    else
        outFile.Write(text);
}

void WriteLine(std::string_view text) {
    if (StatementMeasure::Active())
        StatementMeasure::Count(text.size() + 2);
    else
        outFile.WriteLine(text);
}

bool Measuring() { return StatementMeasure::Active(); }

}  // namespace morlo::text
