// libFuzzer entry for morlo: one input is one image, read from memory and decompiled in-process.
// An image may be refused (BadImage) or hold what morlo cannot write yet (Unsupported); any
// other exception, a set of files without progs.src first or with a name the output directory
// would refuse, and every sanitizer report, is a finding. Writing the files is left to the
// damage test, which runs the whole program: here every execution goes to the decompiler.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const morlo::program::MemorySource source(std::span<const std::uint8_t>(data, size));
    try {
        RequireWritable(morlo::recovery::DecompileProgram(morlo::program::LoadProgram(source)));
    } catch (const morlo::program::BadImage&) {
    } catch (const morlo::recovery::Unsupported&) {
    }
    return 0;
}
