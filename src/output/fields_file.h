#pragma once

namespace morlo::output {

inline constexpr const char* kFieldsFileName = "!OBJDATA.QC";

// Writes "!OBJDATA.QC": every entity field that is not a system field.
void WriteFieldsFile();

}  // namespace morlo::output
