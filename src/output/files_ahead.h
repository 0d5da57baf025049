#pragma once

namespace morlo::output {

// Has the files a run writes if it succeeds created ahead of their turn, in the order it writes
// them, where a worker writes them (see file_creator).
void CreateFilesAhead();

}  // namespace morlo::output
