/*
 * Holds the shared output file and answers from the measurer's state.
 */
#include "text/out_file.h"

#include "text/statement_limits.h"

namespace morlo::text {

TextFile outFile;

bool Measuring() { return StatementMeasure::Active(); }

}  // namespace morlo::text
