#include "driver/run.h"

#include <cstdint>
#include <new>

#include "decompiler/decompiler_state.h"
#include "decompiler/translator.h"
#include "driver/failure_report.h"
#include "image/image.h"
#include "output/fields_file.h"
#include "output/globals_file.h"
#include "output/source_files.h"
#include "output/system_fields.h"
#include "output/system_file.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/fd_writer.h"
#include "text/text_state.h"

namespace morlo::driver {
namespace {

constexpr const char* kDefaultImage = "Progs.dat";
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

bool IsSyntaxRequest(const std::string& argument) { return argument[0] == '-' || argument == "/?"; }

void RunPhases() {
    image::LoadImage();
    SetOutputAllowance(kOutputAllowance +
                       kOutputAllowancePerImageByte * static_cast<std::uint64_t>(image::inputStream.Size()));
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

// Runs the program proper; a shortage of memory ends it as the failure it reports.
void RunProgram(const std::vector<std::string>& commandLine) {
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
        throw OutOfMemory();
    }
}

}  // namespace

int Run(const std::vector<std::string>& commandLine) {
    ResetAll();
    const std::string startedAs = commandLine.empty() ? std::string() : commandLine[0];
    int exitCode = 0;
    try {
        RunProgram(commandLine);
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
