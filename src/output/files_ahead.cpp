#include "output/files_ahead.h"

#include <cstddef>
#include <string>

#include "output/fields_file.h"
#include "output/globals_file.h"
#include "output/source_files.h"
#include "output/system_file.h"
#include "platform/write_queue.h"

namespace morlo::output {
namespace {

// Each holds a descriptor open until its file is written, and is looked for in them all.
constexpr std::size_t kMostSourceFilesAhead = 64;

}  // namespace

void CreateFilesAhead() {
    if (!write_queue::HasWorker()) return;
    for (const std::string& name : SureSourceFileNames(kMostSourceFilesAhead)) write_queue::CreateAhead(name);
    for (const char* name : {kSystemFileName, kGlobalsFileName, kFieldsFileName}) write_queue::CreateAhead(name);
}

}  // namespace morlo::output
