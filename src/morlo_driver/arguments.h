#pragma once
// morlo's command line: `morlo [OPTIONS] IMAGE`, options in the GNU style.

#include <stdexcept>
#include <string>
#include <vector>

namespace morlo::morlo_driver {

// The command line cannot be understood; the message says why.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Options {
    enum class Action { kDecompile, kHelp, kVersion };
    Action action = Action::kDecompile;
    std::string image;
    std::string outputDirectory;
    bool force = false;
    bool quiet = false;
};

// commandLine[0] is the program as started. Throws UsageError.
Options ParseArguments(const std::vector<std::string>& commandLine);

// The image's file name without its directory and extension: where its source goes by default.
// Throws UsageError when that names no directory of its own ("..." gives "..").
std::string DefaultOutputDirectory(const std::string& image);

extern const char* const kUsageText;
extern const char* const kHelpText;

}  // namespace morlo::morlo_driver
