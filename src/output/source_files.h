#pragma once

#include <string>
#include <vector>

namespace morlo::output {

// Writes one source file per source-file name recorded in the function records, in sorted
// order, renaming names that cannot serve as file names.
void WriteSourceFiles();
// Names WriteSourceFiles writes a file under, whatever the run appends to the string table, in
// the order it writes them.
std::vector<std::string> SureSourceFileNames();

}  // namespace morlo::output
