#pragma once
// Runs the decompiler on an image in a fresh, empty directory and collects what it printed,
// its exit code and every file it wrote.

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/image_builder.h"

namespace morlo::test {

struct RunResult {
    int exitCode = -1;
    std::string console;
    std::map<std::string, std::string> files;  // name -> bytes, in the output directory
};

// A private directory removed at the end of the test.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The image is stored as "image.dat" beside the empty output directory and named on the
// command line as "../image.dat" (so "Decompiling ../image.dat..." is printed).
RunResult RunInProcess(const ImageBuilder& image);
RunResult RunInProcess(const std::vector<std::uint8_t>& imageBytes);
// Runs with the given arguments (after the program name) in an empty directory `dir/out`.
RunResult RunInProcessWithArguments(const TempDir& dir, const std::vector<std::string>& arguments);
// The same through the built program, as a user starts it; `stdoutPath` redirects its output.
RunResult RunBinary(const TempDir& dir, const std::vector<std::string>& arguments,
                    const std::string& stdoutPath = "");

// Starts `binary` with the arguments in `workDir`, standard output to `stdoutPath` and, unless it
// is empty, standard error to `stderrPath`; answers the exit code, 128 + the signal when killed.
// A run that hangs is killed after a minute.
int Spawn(const char* binary, const std::filesystem::path& workDir, const std::vector<std::string>& arguments,
          const std::filesystem::path& stdoutPath, const std::filesystem::path& stderrPath = {});

// What `body` writes to standard output in this process, the console's buffer included.
std::string CaptureStdout(const std::function<void()>& body);

// A file's bytes; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// The failure report's address, which differs between builds, as XXXXXXXX.
std::string MaskAddress(const std::string& console);
// "a\r\nb" for {"a", "b"} plus a final line end: console and file texts are CR LF throughout.
std::string Lines(const std::vector<std::string>& lines);
// The shared folder of real images, or empty when it is absent.
std::filesystem::path SharedImages();

}  // namespace morlo::test
