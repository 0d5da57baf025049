#pragma once
// Writes decompiled files into a directory and builds them there with Debian's fteqcc.

#include <string>

#include "recovery/source_set.h"
#include "support/run_capture.h"

namespace morlo::test {

bool HasFteqcc();

// Whether a plain fteqcc run in `dir` succeeded; `log` gets what it printed.
bool BuildsWithFteqcc(const recovery::SourceSet& set, const TempDir& dir, std::string& log);

}  // namespace morlo::test
