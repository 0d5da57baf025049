#include "driver/run.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <new>

#include "decompiler/decompiler_state.h"
#include "decompiler/translator.h"
#include "driver/failure_report.h"
#include "image/image.h"
#include "output/fields_file.h"
#include "output/files_ahead.h"
#include "output/globals_file.h"
#include "output/source_files.h"
#include "output/system_fields.h"
#include "output/system_file.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/fd_writer.h"
#include "platform/write_queue.h"
#include "text/text_state.h"

namespace morlo::driver {
namespace {

constexpr const char* kDefaultImage = "Progs.dat";
// On a smaller image a worker thread costs more time than it saves: there is little to write,
// or little to do meanwhile.
constexpr std::int64_t kImageSizeForWorker = 128 * 1024;
// What a run may write, console and files together: this much, and so much more per byte of
// its image. Real programs write about their image's size.
constexpr std::uint64_t kOutputAllowance = std::uint64_t{64} << 20;
constexpr std::uint64_t kOutputAllowancePerImageByte = 64;

void ResetAll() {
    SetOutputAllowance(UINT64_MAX);
    console::Discard();
    text::ResetText();
    decompiler::ResetDecompiler();
    output::ResetSystemFields();
    image::ResetImage();
}

// The first non-empty argument, or none.
const std::string* ImageArgument(const std::vector<std::string>& commandLine) {
    for (std::size_t i = 1; i < commandLine.size(); ++i)
        if (!commandLine[i].empty()) return &commandLine[i];
    return nullptr;
}

// How far the run may get ahead of the worker: a quarter of what a real program writes (about
// its image's size), so that it seldom waits, at most 1 MiB. The queue's memory is the run's:
// an image of many small files writes as much as it reads, and holds little else.
constexpr std::int64_t kShareAhead = 4;
constexpr std::int64_t kMostAhead = 1024 * 1024;

// Starts the worker if the image is worth one; called before the image is read, which the
// worker's helpers then overlap.
void StartWorkerFor(std::int64_t imageSize) {
    if (imageSize >= kImageSizeForWorker)
        write_queue::Start(static_cast<std::size_t>(std::min(imageSize / kShareAhead, kMostAhead)));
}

bool IsSyntaxRequest(const std::string& argument) { return argument[0] == '-' || argument == "/?"; }

void RunPhases() {
    image::LoadImage();
    SetOutputAllowance(kOutputAllowance +
                       kOutputAllowancePerImageByte * static_cast<std::uint64_t>(image::inputStream.Size()));
    output::CreateFilesAhead();
    decompiler::DecompileAll();
    output::WriteSourceFiles();
    output::WriteSystemFile();
    output::WriteGlobalsFile();
    output::WriteFieldsFile();
    image::inputStream.Release();
}

// Writes the last words of a failed run; standard output may be the very thing that failed.
void WriteFinalReport(const std::string& report) {
    SetOutputAllowance(UINT64_MAX);  // the report is written whatever the run wrote before it
    try {
        console::Flush();
    } catch (const Failure&) {
        console::Discard();
    }
    try {
        console::Write(report);
        console::Flush();
    } catch (const Failure&) {
        console::Discard();
    }
}

// Runs the program proper; answers the failure that ended it, if one did.
std::exception_ptr RunProgram(const std::vector<std::string>& commandLine) {
    try {
        console::WriteLine("MORLO32 - QuakeC decompiler");
        const std::string* argument = ImageArgument(commandLine);
        if (argument != nullptr && IsSyntaxRequest(*argument)) {
            console::WriteLine("Syntax :  MORLO32 [Progs.dat file path and name]");
        } else {
            image::inputPath = argument != nullptr ? *argument : kDefaultImage;
            RunPhases();
        }
        console::Flush();
    } catch (const std::bad_alloc&) {
        return std::make_exception_ptr(OutOfMemory());
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

}  // namespace

int Run(const std::vector<std::string>& commandLine) {
    ResetAll();
    const std::string startedAs = commandLine.empty() ? std::string() : commandLine[0];
    const std::exception_ptr ended = write_queue::Stop(RunProgram(commandLine));
    int exitCode = 0;
    try {
        if (ended) std::rethrow_exception(ended);
    } catch (const Failure& failure) {
        WriteFinalReport(FailureReport(failure, ModuleName(startedAs)));
        exitCode = 1;
    } catch (const RuntimeError& error) {
        WriteFinalReport(RuntimeErrorReport(error));
        exitCode = error.ErrorNumber();
    }
    ResetAll();
    return exitCode;
}

}  // namespace morlo::driver
