#pragma once

namespace morlo::output {

// Writes "!DATASYS.QC": the CRC, the system variables, functions and fields.
void WriteSystemFile();

}  // namespace morlo::output
