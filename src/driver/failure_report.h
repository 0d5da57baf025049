#pragma once
// The texts that end a failed run on standard output.

#include <cstdint>
#include <string>

#include "platform/failure.h"

namespace morlo::driver {

// The file name, without directory, of the running program.
std::string ModuleName(const std::string& startedAs);
std::string FailureReport(const Failure& failure, const std::string& module);
std::string RuntimeErrorReport(const RuntimeError& error);

}  // namespace morlo::driver
