#pragma once

namespace morlo::output {

// Has the files a run writes if it succeeds created while it decompiles, where a worker writes
// them (see write_queue::CreateAhead).
void CreateFilesAhead();

}  // namespace morlo::output
