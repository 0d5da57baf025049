#pragma once
// Synthetic progs.dat images that grow by one dimension at a time, for the scaling benchmark.
// Each decompiles completely (exit code 0); scale 10 holds ten times the work of scale 1.

#include <cstdint>
#include <string>
#include <vector>

namespace morlo::bench {

enum class Family {
    kManyFunctions,   // 1000 functions of about ten statements per scale step
    kLongFunction,    // one function of 10^4 statements per scale step
    kManySourceFiles, // 100 source files per scale step, one in ten with a name to replace
    kManyDefinitions, // 400 entity fields per scale step, half of them system fields, plus
                      // system variables, system functions and initialised globals
};

inline constexpr Family kFamilies[] = {Family::kManyFunctions, Family::kLongFunction,
                                       Family::kManySourceFiles, Family::kManyDefinitions};

std::string FamilyName(Family family);
std::vector<std::uint8_t> GenerateImage(Family family, int scale);

}  // namespace morlo::bench
