#pragma once

namespace morlo::output {

// Writes one source file per source-file name recorded in the function records, in sorted
// order, renaming names that cannot serve as file names.
void WriteSourceFiles();

}  // namespace morlo::output
