#pragma once
// The console texts of in-process runs (RunInProcess) of the decompiler tests, built from the
// lines that decompiling prints: the progress lines and any diagnostics among them.

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_capture.h"

namespace morlo::test {

// "    n/last procedures decompiled".
inline std::string Progress(int n, int last) {
    std::string number = std::to_string(n);
    return std::string(number.size() < 5 ? 5 - number.size() : 0, ' ') + number + "/" + std::to_string(last) +
           " procedures decompiled";
}

inline std::vector<std::string> DecompilingOpening(const std::vector<std::string>& decompiling) {
    std::vector<std::string> lines = {"MORLO32 - QuakeC decompiler", "Decompiling ../image.dat..."};
    lines.insert(lines.end(), decompiling.begin(), decompiling.end());
    return lines;
}

// A run that goes on to write the named source files and the three declaration files.
inline std::string CompletedRun(const std::vector<std::string>& decompiling,
                                const std::vector<std::string>& sourceFiles) {
    std::vector<std::string> lines = DecompilingOpening(decompiling);
    std::string names;
    for (const std::string& name : sourceFiles)
        names += std::string(name.size() < 16 ? 16 - name.size() : 0, ' ') + name;
    lines.insert(lines.end(), {"", "Extracting " + std::to_string(sourceFiles.size()) + " files...", names,
                               "Writing system variables (!DATASYS.QC)", "Writing global variables (!GLOBALS.QC)",
                               "Writing object fields (!OBJDATA.QC)"});
    return Lines(lines);
}

// A run stopped during decompiling; compare with MaskAddress of the console.
inline std::string FailedRun(const std::vector<std::string>& decompiling, const std::string& kind,
                             const std::string& message) {
    const std::string module = std::filesystem::read_symlink("/proc/self/exe").filename().string();
    return Lines(DecompilingOpening(decompiling)) + "Exception " + kind + " in module " + module +
           " at XXXXXXXX.\n" + message + ".\r\n";
}

}  // namespace morlo::test
