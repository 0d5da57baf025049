#include "output/files_ahead.h"

#include <string>

#include "output/fields_file.h"
#include "output/globals_file.h"
#include "output/source_files.h"
#include "output/system_file.h"
#include "platform/file_creator.h"
#include "platform/write_queue.h"

namespace morlo::output {

void CreateFilesAhead() {
    if (!write_queue::HasWorker()) return;
    for (const std::string& name : SureSourceFileNames()) file_creator::CreateAhead(name);
    for (const char* name : {kSystemFileName, kGlobalsFileName, kFieldsFileName}) file_creator::CreateAhead(name);
}

}  // namespace morlo::output
