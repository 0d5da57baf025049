/*
 * Runs the program under test, inside this process or as a child, and gathers its exit code,
 * console output and the files it left. A run works in the "out" directory of a TempDir, and its
 * output is by default captured one level up, so the capture does not count among those files.
 * Runs inside the process move file descriptor 1 itself and the current directory. Both belong to
 * the whole process, so such runs must not overlap.
 */
#include "support/run_capture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "driver/run.h"
#include "platform/console.h"

namespace morlo::test {
namespace fs = std::filesystem;
namespace {

std::map<std::string, std::string> ReadFiles(const fs::path& dir) {
    std::map<std::string, std::string> files;
    // Looks only at the directory itself; files in subdirectories are not collected.
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.is_regular_file()) files[entry.path().filename().string()] = ReadFile(entry.path());
    return files;
}

// Runs `body` with the current directory and standard output moved, then puts both back.
template <class Body>
std::string Captured(const fs::path& workDir, const fs::path& stdoutFile, Body body) {
    // Text still buffered from before would otherwise land in the capture file.
    std::fflush(stdout);
    const fs::path previousDir = fs::current_path();
    // This duplicate is the way back to the real standard output once dup2 has replaced the
    // descriptor.
    const int savedStdout = ::dup(STDOUT_FILENO);
    const int out = ::open(stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, STDOUT_FILENO);
    ::close(out);
    // The directory changes after the capture file is opened and is restored before it is read, so
    // a relative path means the same file both times.
    fs::current_path(workDir);
    body();
    fs::current_path(previousDir);
    ::dup2(savedStdout, STDOUT_FILENO);
    ::close(savedStdout);
    return ReadFile(stdoutFile);
}

}  // namespace

std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

TempDir::TempDir() {
    // mkdtemp writes the chosen name over the X's, so it needs a buffer of its own that can be
    // changed.
    std::string pattern = (fs::temp_directory_path() / "morlo32-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
    fs::create_directory(path_ / "out");
}

TempDir::~TempDir() {
    std::error_code ignored;
    // A test may have taken the rights to "out" away, and without them its contents could not be
    // removed. Errors are swallowed because a destructor must not throw.
    fs::permissions(path_ / "out", fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

RunResult RunInProcess(const ImageBuilder& image) { return RunInProcess(image.Bytes()); }

RunResult RunInProcess(const std::vector<std::uint8_t>& imageBytes) {
    TempDir dir;
    std::ofstream(dir.Path() / "image.dat", std::ios::binary)
        .write(reinterpret_cast<const char*>(imageBytes.data()), static_cast<std::streamsize>(imageBytes.size()));
    // The path goes up one level because the run starts in "out".
    return RunInProcessWithArguments(dir, {"../image.dat"});
}

RunResult RunInProcessWithArguments(const TempDir& dir, const std::vector<std::string>& arguments) {
    std::vector<std::string> commandLine = {"morlo32"};
    commandLine.insert(commandLine.end(), arguments.begin(), arguments.end());
    RunResult result;
    result.console = Captured(dir.Path() / "out", dir.Path() / "stdout.txt",
                              [&] { result.exitCode = driver::Run(commandLine); });
    result.files = ReadFiles(dir.Path() / "out");
    return result;
}

int Spawn(const char* binary, const fs::path& workDir, const std::vector<std::string>& arguments,
          const fs::path& stdoutPath, const fs::path& stderrPath) {
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(::open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDOUT_FILENO);
        // Without a path the child shares this process's standard error.
        if (!stderrPath.empty()) ::dup2(::open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
        // The output files are opened before this, so their relative paths start from the parent's
        // directory, while a relative binary is looked up from workDir.
        if (::chdir(workDir.c_str()) != 0) std::_Exit(127);
        ::alarm(60);  // survives the exec
        std::vector<char*> argv = {const_cast<char*>(binary)};
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(binary, argv.data());
        // Reached only when the exec failed. _Exit skips the exit handlers and stdio buffers that
        // the child copied from its parent.
        std::_Exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal has no exit code, so it gets 128 plus the signal, as in a shell:
    // the alarm, signal 14, gives 142.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

RunResult RunBinary(const TempDir& dir, const std::vector<std::string>& arguments, const std::string& stdoutPath) {
    const fs::path out = stdoutPath.empty() ? dir.Path() / "stdout.txt" : fs::path(stdoutPath);
    RunResult result;
    result.exitCode = Spawn(MORLO32_BINARY, dir.Path() / "out", arguments, out);
    // With a path from the caller, the console text is left empty and the output stays in that
    // file.
    if (stdoutPath.empty()) result.console = ReadFile(out);
    result.files = ReadFiles(dir.Path() / "out");
    return result;
}

std::string CaptureStdout(const std::function<void()>& body) {
    TempDir dir;
    return Captured(dir.Path(), dir.Path() / "stdout.txt", [&] {
        body();
        // The console's own buffer has to be emptied while descriptor 1 still leads to the capture
        // file.
        console::Flush();
    });
}

std::string MaskAddress(const std::string& console) {
    // " at " and eight upper-case hex digits, then the "." of a failure report or the line end
    // of a run-time error report.
    std::string masked = console;
    for (std::size_t at = masked.find(" at "); at != std::string::npos; at = masked.find(" at ", at + 1)) {
        const std::size_t digits = at + 4;
        // The character after the digits is read too, so it must exist; an address at the very end
        // of the text stays unmasked.
        if (digits + 8 >= masked.size() || (masked[digits + 8] != '.' && masked[digits + 8] != '\r')) continue;
        const bool hex = std::all_of(masked.begin() + digits, masked.begin() + digits + 8,
                                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
        // " at 0040A1B2." becomes " at XXXXXXXX.". The length stays the same, so the search can go
        // on from the same position.
        if (hex) masked.replace(digits, 8, "XXXXXXXX");
    }
    return masked;
}

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

fs::path SharedImages() {
    fs::path images = fs::path(MORLO32_SHARED_DIR) / "images";
    // An empty path tells the caller that there are no shared images; DamageSubjects then uses the
    // sample alone.
    return fs::is_directory(images) ? images : fs::path();
}

}  // namespace morlo::test
