#pragma once
// One run of morlo: arguments, reading and decompiling the image, writing its source, and the
// messages and exit code of the run.

#include <ostream>
#include <string>
#include <vector>

namespace morlo::morlo_driver {

inline constexpr int kWritten = 0;
inline constexpr int kFailed = 1;
inline constexpr int kUsage = 2;

// commandLine[0] is the program as started; the summary goes to `out`, warnings and errors to
// `err`. Answers the exit code.
int Run(const std::vector<std::string>& commandLine, std::ostream& out, std::ostream& err);

}  // namespace morlo::morlo_driver
