/*
 * Feeds ParseArguments command lines directly, without starting a process. One table pairs
 * accepted lines with the options they must give, the other pairs rejected lines with the start of
 * the UsageError text. The rows hold only what follows the program name, so both loops put "morlo"
 * in front before the call.
 */
#include "morlo_driver/arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace morlo::morlo_driver {
namespace {

using Action = Options::Action;

// Rows fill these members by position, so their order is part of the table: a fifth value sets
// force and a sixth sets quiet. Shorter rows leave both false.
struct Parsed {
    std::vector<std::string> arguments;  // after the program name
    Action action;
    std::string image;
    std::string outputDirectory;
    bool force = false;
    bool quiet = false;
};

TEST(MorloArguments, OptionsInEveryGnuSpelling) {
    // Without -o the directory is the file name less its folders and its last extension:
    // "/games/id1/PROGS.DAT" gives "PROGS", "x.tar.dat" gives "x.tar" and ".hidden.dat" keeps
    // ".hidden". "--out" is accepted as a shortened "--output", and "--help" wins over operands
    // that would otherwise be one too many.
    const Parsed cases[] = {
        {{"progs.dat"}, Action::kDecompile, "progs.dat", "progs"},
        {{"a/b/progs.dat"}, Action::kDecompile, "a/b/progs.dat", "progs"},
        {{"progs"}, Action::kDecompile, "progs", "progs"},
        {{".hidden.dat"}, Action::kDecompile, ".hidden.dat", ".hidden"},
        {{"x.tar.dat"}, Action::kDecompile, "x.tar.dat", "x.tar"},
        {{"/games/id1/PROGS.DAT"}, Action::kDecompile, "/games/id1/PROGS.DAT", "PROGS"},
        {{"-o", "src", "progs.dat"}, Action::kDecompile, "progs.dat", "src"},
        {{"-osrc", "progs.dat"}, Action::kDecompile, "progs.dat", "src"},
        {{"--output", "src", "progs.dat"}, Action::kDecompile, "progs.dat", "src"},
        {{"--output=src", "progs.dat"}, Action::kDecompile, "progs.dat", "src"},
        {{"--out=src", "progs.dat"}, Action::kDecompile, "progs.dat", "src"},
        {{"progs.dat", "-o", "src", "-f"}, Action::kDecompile, "progs.dat", "src", true},
        {{"-fq", "progs.dat"}, Action::kDecompile, "progs.dat", "progs", true, true},
        {{"--force", "--quiet", "progs.dat"}, Action::kDecompile, "progs.dat", "progs", true, true},
        {{"--", "-weird.dat"}, Action::kDecompile, "-weird.dat", "-weird"},
        {{"-h"}, Action::kHelp, "", ""},
        {{"--help", "extra", "operands"}, Action::kHelp, "", ""},
        {{"--version"}, Action::kVersion, "", ""},
    };
    for (const Parsed& expected : cases) {
        std::vector<std::string> commandLine = {"morlo"};
        commandLine.insert(commandLine.end(), expected.arguments.begin(), expected.arguments.end());
        // The rows share the expectations below, so the trace is what tells which command line
        // failed.
        SCOPED_TRACE(testing::PrintToString(expected.arguments));
        const Options options = ParseArguments(commandLine);
        EXPECT_EQ(options.action, expected.action);
        EXPECT_EQ(options.image, expected.image);
        EXPECT_EQ(options.outputDirectory, expected.outputDirectory);
        EXPECT_EQ(options.force, expected.force);
        EXPECT_EQ(options.quiet, expected.quiet);
    }
}

TEST(MorloArguments, UsageErrorsSayWhatIsWrong) {
    // An empty string counts as a given argument, so {""} reports an empty IMAGE and not a missing
    // one. In the bundle "-fz" the f is accepted and the message names only '-z'.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "no IMAGE given"},
        {{"-f"}, "no IMAGE given"},
        {{"a.dat", "b.dat"}, "more than one IMAGE given ('b.dat')"},
        {{"--bogus", "a.dat"}, "unrecognized option '--bogus'"},
        {{"-fz", "a.dat"}, "unrecognized option '-z'"},
        {{"a.dat", "-o"}, "option '-o' needs an argument"},
        {{"a.dat", "--output"}, "option '--output' needs an argument"},
        {{"--force=yes", "a.dat"}, "option '--force' takes no argument"},
        {{""}, "IMAGE is empty"},
        {{"-o", "", "a.dat"}, "the output directory is empty"},
        // A name whose stem is no directory of its own: "..." would give the parent.
        {{"..."}, "cannot name an output directory after '...'"},
        {{"dir/"}, "cannot name an output directory after 'dir/'"},
    };
    for (const auto& [arguments, message] : cases) {
        std::vector<std::string> commandLine = {"morlo"};
        commandLine.insert(commandLine.end(), arguments.begin(), arguments.end());
        SCOPED_TRACE(testing::PrintToString(arguments));
        try {
            ParseArguments(commandLine);
            // Reached only when the call returned normally. An exception of another type passes
            // the handler below and fails the test through gtest.
            ADD_FAILURE() << "accepted";
        } catch (const UsageError& error) {
            // Only the start is compared, so the text may go on after the expected words.
            EXPECT_TRUE(std::string(error.what()).starts_with(message)) << error.what();
        }
    }
}

}  // namespace
}  // namespace morlo::morlo_driver
