// libFuzzer entry: one input is one progs.dat image, decompiled in-process by the whole run
// sequence. The image file lies beside a private output directory that the run works in; a
// run may end with 0, 1 (failure report) or 210 (run-time error) and must leave the image's
// directory as it found it. Anything else, and every sanitizer report, is a finding.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <unistd.h>

#include "driver/run.h"

namespace {

namespace fs = std::filesystem;

fs::path workDir;    // holds the image file and the output directory, nothing else
fs::path imagePath;  // workDir/image.dat
fs::path outputDir;  // workDir/out, the current directory of each run

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "morlo32_fuzz: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

void RemoveWorkDir() {
    std::error_code ignored;
    fs::remove_all(workDir, ignored);
}

void WriteImage(const std::uint8_t* data, std::size_t size) {
    std::ofstream file(imagePath, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!file) Fail("cannot write " + imagePath.string());
}

int RunInOutputDir() {
    const fs::path previous = fs::current_path();
    fs::current_path(outputDir);
    const int exitCode = morlo::driver::Run({"morlo32", imagePath.string()});
    fs::current_path(previous);
    return exitCode;
}

void RequireImageUnchanged(const std::uint8_t* data, std::size_t size) {
    std::ifstream file(imagePath, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.size() != size || !std::equal(bytes.begin(), bytes.end(), reinterpret_cast<const char*>(data)))
        Fail("the run modified the image file");
}

// A run may create files only in its current directory.
void RequireNothingElseWritten() {
    for (const auto& entry : fs::directory_iterator(workDir))
        if (entry.path() != imagePath && entry.path() != outputDir)
            Fail("the run created " + entry.path().string() + " outside its directory");
}

void ClearOutputDir() {
    for (const auto& entry : fs::directory_iterator(outputDir)) fs::remove_all(entry.path());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string pattern = (fs::temp_directory_path() / "morlo32-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) Fail("cannot create a temporary directory");
    workDir = pattern;
    imagePath = workDir / "image.dat";
    outputDir = workDir / "out";
    fs::create_directory(outputDir);
    std::atexit(RemoveWorkDir);
    // The decompiler's console output is of no interest here, and costly at this rate.
    const int devNull = ::open("/dev/null", O_WRONLY);
    if (devNull < 0 || ::dup2(devNull, STDOUT_FILENO) < 0) Fail("cannot redirect standard output");
    ::close(devNull);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    WriteImage(data, size);
    const int exitCode = RunInOutputDir();
    if (exitCode != 0 && exitCode != 1 && exitCode != 210) Fail("exit code " + std::to_string(exitCode));
    RequireImageUnchanged(data, size);
    RequireNothingElseWritten();
    ClearOutputDir();
    return 0;
}
