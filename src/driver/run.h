#pragma once
// One run of the decompiler: banner, arguments, the phases in their fixed order, and the
// report and exit code of a run that fails.

#include <string>
#include <vector>

namespace morlo::driver {

// commandLine[0] is the program as started; answers the exit code. Can be called again in the
// same process: every table is reset first.
int Run(const std::vector<std::string>& commandLine);

}  // namespace morlo::driver
