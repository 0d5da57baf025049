#pragma once

namespace morlo::output {

// Writes "!OBJDATA.QC": every entity field that is not a system field.
void WriteFieldsFile();

}  // namespace morlo::output
