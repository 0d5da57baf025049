#include "output/files_ahead.h"

#include <new>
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
    try {
        for (const std::string& name : SureSourceFileNames()) file_creator::CreateAhead(name);
        for (const char* name : {kSystemFileName, kGlobalsFileName, kFieldsFileName}) file_creator::CreateAhead(name);
    } catch (const std::bad_alloc&) {
        // Only a saving: the run creates each file in its turn, and meets its own shortage there.
    }
}

}  // namespace morlo::output
