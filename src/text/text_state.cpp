/*
 * Clears the text layer's shared state between runs; measured sizes are keyed by node address, so
 * they must go with the nodes.
 */
#include "text/text_state.h"

#include "text/function_printer.h"
#include "text/indent.h"
#include "text/node.h"
#include "text/out_file.h"
#include "text/statement_limits.h"

namespace morlo::text {

void ResetText() {
    outFile.Abandon();
    ResetIndent();
    StatementMeasure::Reset();
    node_pool::Reset();
    ResetLocalScan();
}

}  // namespace morlo::text
