#pragma once
// fteqcc from -O2 on writes no definitions for its parameters, its unnamed locals and its
// immediates. Putting back the ones -O1 writes lets the rest of recovery read such an image as
// it reads one from -O1, whose code is the same.

#include <optional>

#include "program/program.h"

namespace morlo::recovery {

// The program with the definitions put back, or nothing when it lacks none.
std::optional<program::Program> WithStrippedDefinitions(const program::Program& program);

}  // namespace morlo::recovery
