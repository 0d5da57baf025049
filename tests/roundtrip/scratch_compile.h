#pragma once
// Builds a QuakeC source directory the way a modder does: the compiler run in the directory that
// holds progs.src. Every run works in a scratch copy, since the compilers write beside it
// (progdefs.h, files.dat, progs.lno and the image itself).

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/run_capture.h"

namespace morlo::test {

enum class Compiler { kQcc, kHcc, kFteqcc };

std::string CompilerName(Compiler compiler);
// The compiler's program, or none when this build has no such compiler.
std::optional<std::filesystem::path> CompilerPath(Compiler compiler);

struct Compilation {
    std::shared_ptr<TempDir> scratch;  // holds the copy and the image for as long as it is used
    std::filesystem::path image;       // where progs.src's first line says, inside the copy
    std::string output;                // what the compiler printed, for failure messages
    bool succeeded = false;            // exit code 0 and the image written
};

// Copies `sourceDir` into a scratch directory and runs the compiler there with `options`.
// The caller checks CompilerPath first.
Compilation Compile(Compiler compiler, const std::filesystem::path& sourceDir,
                    const std::vector<std::string>& options = {});

// A writable copy of a source directory inside `into`, its progs.src changed to write progs.dat
// beside it (Quake 1.06's writes ../progs.dat).
std::filesystem::path BuildableCopy(const std::filesystem::path& sourceDir, const TempDir& into);
// BuildableCopy of ../shared/qc/quake106, or empty when the shared folder is absent.
std::filesystem::path Quake106Source(const TempDir& into);

// Runs `program` with `arguments` in `workDir`, its standard output and error going to `log`;
// its exit code (128 + the signal when a signal ended it).
int RunProgram(const std::filesystem::path& workDir, const std::filesystem::path& program,
               const std::vector<std::string>& arguments, const std::filesystem::path& log);

// Replaces the first occurrence of `from` in the file; fails the test when there is none.
void EditFile(const std::filesystem::path& file, const std::string& from, const std::string& to);

}  // namespace morlo::test
