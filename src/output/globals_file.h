#pragma once

namespace morlo::output {

inline constexpr const char* kGlobalsFileName = "!GLOBALS.QC";

// Writes "!GLOBALS.QC": every global no other file declares, with its initial value.
void WriteGlobalsFile();

}  // namespace morlo::output
