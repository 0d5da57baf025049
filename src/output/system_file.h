#pragma once

namespace morlo::output {

inline constexpr const char* kSystemFileName = "!DATASYS.QC";

// Writes "!DATASYS.QC": the CRC, the system variables, functions and fields.
void WriteSystemFile();

}  // namespace morlo::output
