/*
 * Runs the QuakeC compilers as child processes on scratch copies of source directories. Compile
 * copies the directory, learns from progs.src where the image will go, refuses a place outside the
 * copy, and only then starts the compiler through RunProgram. BuildableCopy and EditFile prepare
 * sources in a directory the caller owns, which must outlive the returned path.
 */
#include "roundtrip/scratch_compile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace morlo::test {
namespace fs = std::filesystem;
namespace {

// The compilers take progs.src's first token as the image name; `//` comments may precede it.
std::string ImageNameIn(const fs::path& progsSrc) {
    std::ifstream file(progsSrc);
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream words(line);
        std::string word;
        // A blank line gives no word and is passed over like a comment. From the lines "// mod",
        // "" and "../progs.dat" the third is returned.
        if (words >> word && word.rfind("//", 0) != 0) return word;
    }
    // A file that cannot be opened ends here too, so callers see an empty name.
    return {};
}

// A copy the compilers and tests may write into, whatever the source's permissions are.
void CopyWritable(const fs::path& from, const fs::path& to) {
    fs::copy(from, to, fs::copy_options::recursive);
    // The iterator below does not visit the top directory itself, so it gets its permissions here.
    fs::permissions(to, fs::perms::owner_all, fs::perm_options::add);
    for (const auto& entry : fs::recursive_directory_iterator(to))
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
}

bool LiesInside(const fs::path& path, const fs::path& dir) {
    // Compares spelling only, without touching the disk, so `path` must already be normalized.
    const fs::path relative = path.lexically_relative(dir);
    return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

std::string CompilerName(Compiler compiler) {
    switch (compiler) {
        case Compiler::kQcc: return "qcc";
        case Compiler::kHcc: return "hcc";
        case Compiler::kFteqcc: return "fteqcc";
    }
    return {};
}

std::optional<fs::path> CompilerPath(Compiler compiler) {
    const char* configured = "";
    switch (compiler) {
        case Compiler::kQcc: configured = MORLO_QCC; break;
        case Compiler::kHcc: configured = MORLO_HCC; break;
        case Compiler::kFteqcc: configured = MORLO_FTEQCC; break;
    }
    if (*configured == '\0' || !fs::exists(configured)) return std::nullopt;
    return fs::path(configured);
}

Compilation Compile(Compiler compiler, const fs::path& sourceDir, const std::vector<std::string>& options) {
    Compilation result;
    // Shared, so that copies of the result keep the directory too.
    result.scratch = std::make_shared<TempDir>();
    const fs::path copy = result.scratch->Path() / "source";
    CopyWritable(sourceDir, copy);
    const std::string imageName = ImageNameIn(copy / "progs.src");
    // Normalizing folds the dots: "../progs.dat" under scratch/source becomes scratch/progs.dat,
    // which LiesInside then rejects before any compiler runs.
    result.image = (copy / imageName).lexically_normal();
    if (imageName.empty() || fs::path(imageName).is_absolute() || !LiesInside(result.image, copy)) {
        result.output = "progs.src does not name an image inside its directory: \"" + imageName + "\"";
        return result;
    }
    const fs::path log = result.scratch->Path() / "compiler.log";
    const int exitCode = RunProgram(copy, CompilerPath(compiler).value(), options, log);
    result.output = ReadFile(log);
    // Exit code 0 with no file at the image's path still counts as a failure.
    result.succeeded = exitCode == 0 && fs::is_regular_file(result.image);
    if (!result.succeeded)
        result.output += "\n(" + CompilerName(compiler) + " exit code " + std::to_string(exitCode) + ")";
    return result;
}

fs::path BuildableCopy(const fs::path& sourceDir, const TempDir& into) {
    const fs::path copy = into.Path() / sourceDir.filename();
    CopyWritable(sourceDir, copy);
    const std::string imageName = ImageNameIn(copy / "progs.src");
    // Compile would refuse a name such as ../progs.dat, so the image is moved inside the copy.
    if (imageName != "progs.dat") EditFile(copy / "progs.src", imageName, "progs.dat");
    return copy;
}

fs::path Quake106Source(const TempDir& into) {
    const fs::path shared = fs::path(MORLO32_SHARED_DIR) / "qc" / "quake106";
    return fs::is_directory(shared) ? BuildableCopy(shared, into) : fs::path();
}

int RunProgram(const fs::path& workDir, const fs::path& program, const std::vector<std::string>& arguments,
               const fs::path& log) {
    const pid_t child = ::fork();
    if (child == 0) {
        // Opened before the chdir, so a relative log path is the caller's, while a relative
        // program path would be looked up in workDir.
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(fd, STDOUT_FILENO);
        ::dup2(fd, STDERR_FILENO);
        // A program that asks for input gets end of file instead of waiting forever.
        const int nothing = ::open("/dev/null", O_RDONLY);
        ::dup2(nothing, STDIN_FILENO);
        // _Exit leaves without running the exit handlers or flushing the buffers that the child
        // inherited from the test process.
        if (::chdir(workDir.c_str()) != 0) std::_Exit(127);
        std::vector<char*> argv = {const_cast<char*>(program.c_str())};
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        // Reached only when execv failed, since on success it does not return.
        std::_Exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by signal 11 gives 139.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void EditFile(const fs::path& file, const std::string& from, const std::string& to) {
    std::string text = ReadFile(file);
    const std::size_t at = text.find(from);
    // A failed assertion returns from this function only: the file stays unchanged and the caller
    // goes on.
    ASSERT_NE(at, std::string::npos) << file << " holds no \"" << from << "\"";
    text.replace(at, from.size(), to);
    // Binary mode keeps the line endings, and the temporary stream closes at the end of the
    // statement, before anything reads the file.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace morlo::test
