#include "text/out_file.h"

#include "text/direct_print.h"
#include "text/statement_limits.h"

namespace morlo::text {

TextFile outFile;

void Write(std::string_view text) {
    if (DirectPrint::Active())
        DirectPrint::Put(text);
    else if (StatementMeasure::Active())
        StatementMeasure::Count(text.size());
    else
        outFile.Write(text);
}

void WriteLine(std::string_view text) {
    if (DirectPrint::Active())
        DirectPrint::PutLine(text);
    else if (StatementMeasure::Active())
        StatementMeasure::Count(text.size() + 2);
    else
        outFile.WriteLine(text);
}

bool Measuring() { return StatementMeasure::Active(); }

}  // namespace morlo::text
