// libFuzzer entry for morlo: one input is one image, read from memory, its embedded sources
// extracted and the program decompiled in-process.
// An image may be refused (BadImage) or hold what morlo cannot write yet (Unsupported); any
// other exception, a set of files without progs.src first or with a name the output directory
// would refuse, and every sanitizer report, is a finding. Writing the files is left to the
// damage test, which runs the whole program: here every execution goes to the decompiler.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "embedded/embedded_sources.h"
#include "platform/output_directory.h"
#include "program/program.h"
#include "recovery/source_set.h"

namespace {

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "morlo_fuzz: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

void RequireWritable(const morlo::recovery::SourceSet& set) {
    if (set.files.empty() || set.files.front().path != "progs.src") Fail("progs.src is not the first file");
    try {
        for (const morlo::recovery::SourceFile& file : set.files) morlo::PathComponents(file.path);
    } catch (const morlo::UnsafeOutputPath& refused) {
        Fail(refused.what());
    }
}

// Embedded files come out with relative names and never more bytes than the image allows; the
// output directory's own checks on them are the driver's, which turns a refusal into a warning.
void RequireEmbeddedRelative(const morlo::embedded::EmbeddedSources& sources, std::size_t imageSize) {
    std::uint64_t total = 0;
    for (const morlo::embedded::EmbeddedFile& file : sources.files) {
        if (file.path.empty() || morlo::embedded::SafeRelativePath(file.path) != file.path)
            Fail("an embedded file's name is not relative");
        total += file.bytes.size();
    }
    if (total > imageSize * morlo::embedded::kMaxExpansion) Fail("embedded files past the size bound");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const morlo::program::MemorySource source(std::span<const std::uint8_t>(data, size));
    try {
        const morlo::program::Program program = morlo::program::LoadProgram(source);
        RequireEmbeddedRelative(morlo::embedded::ReadEmbeddedSources(source, program), size);
        RequireWritable(morlo::recovery::DecompileProgram(program));
    } catch (const morlo::program::BadImage&) {
    } catch (const morlo::recovery::Unsupported&) {
    }
    return 0;
}
