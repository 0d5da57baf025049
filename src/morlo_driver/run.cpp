#include "morlo_driver/run.h"

#include <algorithm>
#include <new>
#include <string_view>
#include <sys/stat.h>

#include "embedded/embedded_sources.h"
#include "morlo_driver/arguments.h"
#include "platform/file_identity.h"
#include "platform/output_directory.h"
#include "program/file_source.h"
#include "program/program.h"
#include "recovery/source_set.h"

namespace morlo::morlo_driver {
namespace {

// What the run wrote, for the summary.
struct Written {
    std::size_t files = 0;
    std::size_t functions = 0;
    std::size_t warnings = 0;
    std::size_t gotos = 0;
    std::size_t plainFunctions = 0;
    std::size_t embeddedFiles = 0;
};

// Where embedded sources go inside the output directory.
constexpr std::string_view kEmbeddedDirectory = "embedded";

// A path that stat cannot reach gives a default identity, not an error. stat follows symbolic
// links, so a link yields the identity of its target.
FileIdentity IdentityOfPath(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? IdentityFrom(info) : FileIdentity{};
}

// Names in messages come from the image: control bytes are shown escaped, so that a message
// stays one line and cannot drive the terminal. The printable runs go in whole: a byte at a
// time was 4% of a run on slipgate-csprogs, which warns 278 times.
void AppendPrintable(std::string_view text, std::string& shown) {
    const auto printable = [](char c) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would
        // fail the test; as it is, UTF-8 names pass unchanged.
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 && byte != 0x7F;
    };
    while (!text.empty()) {
        const std::size_t run = static_cast<std::size_t>(std::find_if_not(text.begin(), text.end(), printable) - text.begin());
        shown.append(text.substr(0, run));
        text.remove_prefix(run);
        if (text.empty()) return;
        const auto byte = static_cast<unsigned char>(text.front());
        constexpr char kHex[] = "0123456789abcdef";
        // Two digits always, high half first: a newline, 0x0A, is shown as \x0a.
        shown += {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
        text.remove_prefix(1);
    }
}

std::string Printable(std::string_view text) {
    std::string shown;
    AppendPrintable(text, shown);
    return shown;
}

// Adds a bare "s" for every count but 1, 0 included ("0 warnings"), so the noun must form its
// plural that way.
std::string Counted(std::size_t count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string Summary(const Written& written, const std::string& directory) {
    std::string summary = "morlo: " + Counted(written.files, "file") + " written to " + directory + ": " +
                          Counted(written.functions, "function") + ", " + Counted(written.warnings, "warning");
    // Gotos and plain-form functions are mentioned only when there are some; files, functions and
    // warnings are always given, even at 0.
    if (written.gotos > 0) summary += ", " + Counted(written.gotos, "goto");
    if (written.plainFunctions > 0) summary += ", " + std::to_string(written.plainFunctions) + " in the plain form";
    summary += "\n";
    if (written.embeddedFiles > 0)
        summary += "morlo: " + Counted(written.embeddedFiles, "embedded source file") + " extracted to " + directory +
                   "/" + std::string(kEmbeddedDirectory) + "\n";
    return summary;
}

bool UsesEmbeddedDirectory(const recovery::SourceSet& set) {
    return std::any_of(set.files.begin(), set.files.end(), [](const recovery::SourceFile& file) {
        // The index is in range: after starts_with the path is at least as long as the prefix, and
        // the equal case is settled before. "embedded/a.qc" counts as a use, "embedded.qc" does
        // not.
        return file.path == kEmbeddedDirectory ||
               (file.path.starts_with(kEmbeddedDirectory) && file.path[kEmbeddedDirectory.size()] == '/');
    });
}

// Stages what the output directory takes of the embedded files; answers the warnings of the
// rest. Their names were made relative already; the directory's own checks have the last word.
std::vector<std::string> StageEmbedded(const embedded::EmbeddedSources& sources, const recovery::SourceSet& set,
                                       OutputDirectory& directory, std::size_t& staged) {
    std::vector<std::string> warnings = sources.warnings;
    // All embedded files are dropped on a clash, so the two kinds of source never mix under one
    // name. The count stays 0 and the summary then has no line for them.
    if (!sources.files.empty() && UsesEmbeddedDirectory(set)) {
        warnings.push_back("embedded source files left out: the decompiled source uses the name \"" +
                           std::string(kEmbeddedDirectory) + "\"");
        return warnings;
    }
    for (const embedded::EmbeddedFile& file : sources.files) {
        try {
            directory.Stage(std::string(kEmbeddedDirectory) + "/" + file.path, file.bytes);
            // Reached only when Stage returned, so a refused file is not counted. Only
            // UnsafeOutputPath is survived here; another exception ends the run before the commit.
            ++staged;
        } catch (const UnsafeOutputPath& refused) {
            warnings.push_back(std::string("embedded file left out: ") + refused.what());
        }
    }
    return warnings;
}

Written Decompile(const Options& options, std::ostream& err) {
    const program::FileSource source(options.image);
    // Taken after the open, so that it is the file being read.
    const FileIdentity image = IdentityOfPath(options.image);
    const program::Program program = program::LoadProgram(source);
    const recovery::SourceSet set = recovery::DecompileProgram(program);
    // Read before the output directory is set up, so a failure in loading, recovery or this step
    // comes before anything is staged.
    const embedded::EmbeddedSources embeddedSources = embedded::ReadEmbeddedSources(source, program);
    // Written at once: the error stream is unbuffered, and a write per piece of each of
    // wrath's 2750 warnings took 7 ms.
    const auto warn = [&](const std::vector<std::string>& warnings) {
        std::string text;
        for (const std::string& warning : warnings) {
            text += "morlo: ";
            text += options.image;
            text += ": warning: ";
            AppendPrintable(warning, text);
            text += '\n';
        }
        err << text;
    };
    // Given out before the output directory is opened, so these warnings appear even when that
    // directory is refused.
    warn(set.warnings);

    OutputDirectory directory(options.outputDirectory, options.force, image);
    for (const recovery::SourceFile& file : set.files) directory.Stage(file.path, file.text);
    Written written{set.files.size(), set.functions, set.warnings.size(), set.gotos, set.plainFunctions};
    const std::vector<std::string> embeddedWarnings =
        StageEmbedded(embeddedSources, set, directory, written.embeddedFiles);
    warn(embeddedWarnings);
    // The summary counts both kinds: 3 warnings from recovery and 2 from embedded files read "5
    // warnings".
    written.warnings += embeddedWarnings.size();
    directory.Commit();
    return written;
}

// The message is escaped because it can quote names taken from the image.
int Failed(const Options& options, const char* what, std::ostream& err) {
    err << "morlo: " << options.image << ": " << Printable(what) << '\n';
    return kFailed;
}

// UsageError is left to Run. A new failure type that derives from none of those caught below needs
// its own handler, or it would leave Run uncaught.
int RunWith(const Options& options, std::ostream& out, std::ostream& err) {
    switch (options.action) {
        case Options::Action::kHelp: out << kHelpText; return kWritten;
        case Options::Action::kVersion: out << "morlo " MORLO_VERSION "\n"; return kWritten;
        case Options::Action::kDecompile: break;
    }
    try {
        const Written written = Decompile(options, err);
        if (!options.quiet) out << Summary(written, options.outputDirectory);
    } catch (const program::CannotRead& error) {
        return Failed(options, error.what(), err);
    } catch (const program::BadImage& error) {
        return Failed(options, error.what(), err);
    } catch (const recovery::Unsupported& error) {
        return Failed(options, error.what(), err);
    } catch (const OutputNotEmpty& error) {
        return Failed(options, error.what(), err);
    } catch (const UnsafeOutputPath& error) {
        return Failed(options, error.what(), err);
    } catch (const OutputIsImage& error) {
        return Failed(options, error.what(), err);
    } catch (const CannotWrite& error) {
        return Failed(options, error.what(), err);
    } catch (const std::bad_alloc&) {
        return Failed(options, "out of memory", err);
    }
    return kWritten;
}

}  // namespace

int Run(const std::vector<std::string>& commandLine, std::ostream& out, std::ostream& err) {
    int exitCode = kWritten;
    try {
        // Parsing happens inside the try, so a misused command line returns kUsage before an image
        // is opened.
        exitCode = RunWith(ParseArguments(commandLine), out, err);
    } catch (const UsageError& error) {
        err << "morlo: " << error.what() << '\n' << kUsageText;
        return kUsage;
    }
    // Output may still sit in the stream's buffer, and only the flush brings a full disk or closed
    // pipe to light while it can be reported. A run that failed already keeps its own status and
    // message. The files are committed by now, so kFailed from here does not mean that none were
    // written.
    out.flush();
    if (!out && exitCode == kWritten) {
        err << "morlo: cannot write to standard output\n";
        return kFailed;
    }
    return exitCode;
}

}  // namespace morlo::morlo_driver
