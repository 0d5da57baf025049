/*
 * Lays a source set out as files under a temporary directory and runs the external compiler on
 * them through the shell, keeping what it printed.
 */
#include "support/fteqcc_build.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace morlo::test {

bool HasFteqcc() { return std::system("command -v fteqcc > /dev/null 2>&1") == 0; }

bool BuildsWithFteqcc(const recovery::SourceSet& set, const TempDir& dir, std::string& log) {
    for (const auto& file : set.files) {
        // A path may name subdirectories, and opening an ofstream creates none.
        std::filesystem::create_directories((dir.Path() / file.path).parent_path());
        std::ofstream(dir.Path() / file.path, std::ios::binary) << file.text;
    }
    const std::string line = "cd '" + dir.Path().string() + "' && fteqcc > build.log 2>&1";
    const bool built = std::system(line.c_str()) == 0;
    log = ReadFile(dir.Path() / "build.log");
    return built;
}

}  // namespace morlo::test
