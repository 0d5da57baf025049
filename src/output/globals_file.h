#pragma once

namespace morlo::output {

// Writes "!GLOBALS.QC": every global no other file declares, with its initial value.
void WriteGlobalsFile();

}  // namespace morlo::output
