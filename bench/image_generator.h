#pragma once
// Synthetic progs.dat images that grow by one dimension at a time, for the scaling benchmark.
// Scale 10 holds ten times the work of scale 1. Each decompiles completely (exit code 0) in the
// program it is made for (see QccShaped).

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
    kManyLoopFunctions, // 300 functions of 29 statements per scale step: loops nested three deep
    kLongLoopFunction,  // one function of 10^4 statements per scale step: loops nested three deep
};

inline constexpr Family kFamilies[] = {Family::kManyFunctions, Family::kLongFunction,
                                       Family::kManySourceFiles, Family::kManyDefinitions,
                                       Family::kManyLoopFunctions, Family::kLongLoopFunction};

std::string FamilyName(Family family);
// Whether the family's code is shaped as qcc compiles it, every result through a temporary,
// which morlo reads; morlo32 reads the others (its folding chains reused temporaries).
bool QccShaped(Family family);
std::vector<std::uint8_t> GenerateImage(Family family, int scale);

}  // namespace morlo::bench
