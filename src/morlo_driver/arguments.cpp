/*
 * Turns the command line into an Options value by way of getopt_long, and reports misuse as a
 * UsageError. ParseArguments first lets getopt consume the options, then checks the operands that
 * remain and fills in a default output directory. The helpers above it word the messages from
 * optopt and the argument getopt last passed. Because getopt keeps its position in globals, two
 * parses must not run at the same time.
 */
#include "morlo_driver/arguments.h"

#include <filesystem>
#include <getopt.h>
#include <string_view>

namespace morlo::morlo_driver {
namespace {

// Starts above the range of a char, so it cannot collide with a short option's letter in the
// switch.
enum LongOnly { kVersionOption = 256 };

constexpr option kLongOptions[] = {
    {"output", required_argument, nullptr, 'o'},
    {"force", no_argument, nullptr, 'f'},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersionOption},
    {nullptr, 0, nullptr, 0},
};

bool IsLong(const char* argument) { return std::string_view(argument).starts_with("--"); }

// What getopt stopped at: the long option it last took, or the short option.
std::string Offending(int option, const char* argument) {
    if (IsLong(argument)) {
        // Cuts off an attached value: "--force=yes" is reported as "--force". Without a '=' the
        // whole argument stays.
        const std::string_view text(argument);
        return std::string(text.substr(0, text.find('=')));
    }
    return std::string("-") + static_cast<char>(option);
}

// getopt answers an unknown long option with optopt 0, and a known one given an argument it
// does not take with the option's value.
std::string Misuse(int option, const char* argument) {
    // "--force=yes" leaves 'f' in optopt and is told it takes no argument; "--bogus" leaves 0 and
    // is unrecognized.
    if (IsLong(argument) && option != 0) return "option '" + Offending(option, argument) + "' takes no argument";
    return "unrecognized option '" + Offending(option, argument) + "'";
}

}  // namespace

const char* const kUsageText = "Usage: morlo [OPTIONS] IMAGE\nTry 'morlo --help' for more information.\n";

const char* const kHelpText =
    "Usage: morlo [OPTIONS] IMAGE\n"
    "Decompile a compiled QuakeC image (progs.dat) into a directory of source that its\n"
    "compiler builds back into the same program.\n"
    "\n"
    "  -o, --output DIR  write the source into DIR (default: the image's file name\n"
    "                    without its extension, in the current directory)\n"
    "  -f, --force       write into a DIR that is not empty, replacing the files morlo\n"
    "                    writes and leaving everything else\n"
    "  -q, --quiet       print no summary\n"
    "  -h, --help        print this help and exit\n"
    "      --version     print the version and exit\n"
    "\n"
    "Exit status: 0 written, 1 failed, 2 usage error.\n";

std::string DefaultOutputDirectory(const std::string& image) {
    // Drops only the last extension: "maps/progs.dat" gives "progs" and "a.b.dat" gives "a.b". A
    // path that ends in a slash has an empty stem and is refused.
    const std::string stem = std::filesystem::path(image).stem().string();
    if (stem.empty() || stem == "." || stem == "..")
        throw UsageError("cannot name an output directory after '" + image + "'; give one with --output");
    return stem;
}

Options ParseArguments(const std::vector<std::string>& commandLine) {
    // getopt_long wants writable pointers and reorders them, so it works on copies, which must
    // outlive argv.
    std::vector<std::string> copies(commandLine.begin(), commandLine.end());
    if (copies.empty()) copies.emplace_back("morlo");
    std::vector<char*> argv;
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(copies.size());

    Options options;
    bool outputGiven = false;
    optind = 0;  // 0, not 1: glibc then starts afresh, so that a second run in a process parses too
    opterr = 0;  // the messages are ours, on the driver's error stream
    // The leading ':' makes getopt answer a missing argument with ':' instead of '?', which keeps
    // it apart from an unknown option.
    for (int option; (option = getopt_long(argc, argv.data(), ":o:fqh", kLongOptions, nullptr)) != -1;) {
        switch (option) {
            case 'o':
                options.outputDirectory = optarg;
                outputGiven = true;
                break;
            case 'f': options.force = true; break;
            case 'q': options.quiet = true; break;
            // The loop goes on after this, so "--help --bogus" is still a usage error, and of
            // --help and --version the last one wins.
            case 'h': options.action = Options::Action::kHelp; break;
            case kVersionOption: options.action = Options::Action::kVersion; break;
            case ':': throw UsageError("option '" + Offending(optopt, argv[optind - 1]) + "' needs an argument");
            default: throw UsageError(Misuse(optopt, argv[optind - 1]));
        }
    }
    if (options.action != Options::Action::kDecompile) return options;
    if (optind == argc) throw UsageError("no IMAGE given");
    // getopt has moved the operands behind the options in argv, not in copies.
    if (optind + 1 < argc) throw UsageError(std::string("more than one IMAGE given ('") + argv[optind + 1] + "')");
    options.image = argv[optind];
    if (options.image.empty()) throw UsageError("IMAGE is empty");
    // The flag tells "--output=" from no option at all: an empty DIR fails below instead of
    // quietly becoming the default.
    if (!outputGiven) options.outputDirectory = DefaultOutputDirectory(options.image);
    if (options.outputDirectory.empty()) throw UsageError("the output directory is empty");
    return options;
}

}  // namespace morlo::morlo_driver
