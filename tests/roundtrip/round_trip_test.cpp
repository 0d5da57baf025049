// The round trip: morlo decompiles an image, the image's kind of compiler builds the source
// again, the rebuilt image is the same program, and decompiling it gives the same files.

#include <gtest/gtest.h>

#include <map>

#include "program/file_source.h"
#include "roundtrip/program_comparison.h"
#include "roundtrip/scratch_compile.h"

namespace morlo::test {
namespace {
namespace fs = std::filesystem;

struct RoundTripCase {
    std::string name;
    std::string path;  // relative to the source tree: an image, or a source directory built first
    Compiler compiler;  // made the image, and rebuilds the written source to compare
    std::vector<std::string> options;
    std::vector<Compiler> buildsWith;  // every compiler the written source must build with
    bool pending = false;  // morlo cannot write this image's source yet: the case is skipped
    // False for an image whose compiler and options nobody knows: its rebuild with `compiler`
    // is reported as a share of equal functions, not required to be the same program.
    bool madeByCompiler = true;
    // False for an image whose source builds but whose rebuild decompiles into other text yet:
    // only that comparison is skipped.
    bool fixpoint = true;
};

void PrintTo(const RoundTripCase& image, std::ostream* out) { *out << image.name; }

std::map<std::string, std::string> FilesUnder(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        if (entry.is_regular_file()) files[entry.path().lexically_relative(dir).string()] = ReadFile(entry.path());
    return files;
}

std::vector<std::string> Names(const std::map<std::string, std::string>& files) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files) names.push_back(name);
    return names;
}

class RoundTrip : public testing::TestWithParam<RoundTripCase> {
protected:
    void SetUp() override {
        if (GetParam().pending) GTEST_SKIP() << "morlo does not round-trip " << GetParam().name << " yet";
        const fs::path path = fs::path(MORLO32_SOURCE_DIR) / GetParam().path;
        if (!fs::exists(path)) GTEST_SKIP() << "no " << path;
        if (fs::is_directory(path)) {
            if (!CompilerPath(GetParam().compiler)) GTEST_SKIP() << "no " << CompilerName(GetParam().compiler);
            original_ = Compile(GetParam().compiler, BuildableCopy(path, dir_), GetParam().options);
            ASSERT_TRUE(original_.succeeded) << original_.output;
            image_ = original_.image;
        } else {
            image_ = path;
        }
        source_ = Decompiled(image_, "source");
    }

    // morlo's output directory for the image; fails the test unless morlo wrote it.
    fs::path Decompiled(const fs::path& image, const std::string& name) {
        const fs::path output = dir_.Path() / name;
        const fs::path log = dir_.Path() / (name + ".log");
        const int exitCode = RunProgram(dir_.Path(), MORLO_BINARY, {"-o", output.string(), image.string()}, log);
        EXPECT_EQ(exitCode, 0) << "morlo -o " << output << " " << image << ":\n" << ReadFile(log);
        return output;
    }

    // The written source built with the compiler and options that made the image.
    Compilation Rebuilt() {
        const Compilation rebuilt = Compile(GetParam().compiler, source_, GetParam().options);
        EXPECT_TRUE(rebuilt.succeeded) << CompilerName(GetParam().compiler) << " in " << source_ << ":\n"
                                       << rebuilt.output;
        return rebuilt;
    }

    TempDir dir_;
    Compilation original_;
    fs::path image_;
    fs::path source_;
};

TEST_P(RoundTrip, WrittenSourceBuildsWithEachCompilerOfItsKind) {
    if (HasFailure()) return;
    int built = 0;
    for (const Compiler compiler : GetParam().buildsWith) {
        if (!CompilerPath(compiler)) continue;
        const Compilation compilation = Compile(compiler, source_);
        EXPECT_TRUE(compilation.succeeded) << CompilerName(compiler) << " in " << source_ << ":\n" << compilation.output;
        ++built;
    }
    if (built == 0) GTEST_SKIP() << "none of the compilers for this image is here";
}

TEST_P(RoundTrip, RebuiltImageIsTheSameProgram) {
    if (HasFailure()) return;
    if (!CompilerPath(GetParam().compiler)) GTEST_SKIP() << "no " << CompilerName(GetParam().compiler);
    const Compilation rebuilt = Rebuilt();
    ASSERT_TRUE(rebuilt.succeeded);
    const ProgramComparison comparison =
        CompareProgram(program::LoadProgram(program::FileSource(image_.string())),
                       program::LoadProgram(program::FileSource(rebuilt.image.string())));
    std::cout << GetParam().name << ": " << comparison.Summary() << "\n";
    RecordProperty("equal_functions", comparison.Summary());
    if (GetParam().madeByCompiler) EXPECT_TRUE(comparison.Same()) << comparison.Report();
}

TEST_P(RoundTrip, DecompilingTheRebuiltImageGivesTheSameFiles) {
    if (HasFailure()) return;
    if (!GetParam().fixpoint) GTEST_SKIP() << "morlo does not reach a fixpoint for " << GetParam().name << " yet";
    if (!CompilerPath(GetParam().compiler)) GTEST_SKIP() << "no " << CompilerName(GetParam().compiler);
    const Compilation rebuilt = Rebuilt();
    ASSERT_TRUE(rebuilt.succeeded);
    const auto first = FilesUnder(source_);
    const auto second = FilesUnder(Decompiled(rebuilt.image, "again"));
    ASSERT_EQ(Names(first), Names(second));
    for (const auto& [name, bytes] : first) EXPECT_TRUE(bytes == second.at(name)) << name << " differs";
}

const std::vector<Compiler> kQuakeCompilers = {Compiler::kFteqcc, Compiler::kQcc};

INSTANTIATE_TEST_SUITE_P(
    TestImages, RoundTrip,
    testing::Values(
        // The qcc built here crashes on an initialized string global that a string literal follows,
        // as the sample's own source has: only fteqcc, which made it, can build it.
        RoundTripCase{"Sample", "examples/sample/progs.dat", Compiler::kFteqcc, {"-O0", "-Tstandard"}, {Compiler::kFteqcc}},
        RoundTripCase{"Nodogs", "../shared/images/nodogs.dat", Compiler::kQcc, {}, kQuakeCompilers},
        RoundTripCase{"ShootThroughTeleports", "../shared/images/shootthroughteleports.dat", Compiler::kQcc, {},
                      kQuakeCompilers},
        RoundTripCase{"Quake106", "../shared/qc/quake106", Compiler::kQcc, {}, kQuakeCompilers},
        RoundTripCase{"SmallQuakeProgram", "tests/roundtrip/programs/edits", Compiler::kQcc, {}, kQuakeCompilers},
        RoundTripCase{"SmallHexen2Program", "tests/roundtrip/programs/hexen2", Compiler::kHcc, {}, {Compiler::kHcc}},
        RoundTripCase{"QuakeCoverageProgram", "tests/roundtrip/programs/quake_coverage", Compiler::kQcc, {},
                      kQuakeCompilers},
        RoundTripCase{"QuakeCoverageProgramByFteqcc", "tests/roundtrip/programs/quake_coverage", Compiler::kFteqcc,
                      {"-O0", "-Tstandard"}, kQuakeCompilers},
        // break and continue are fteqcc's: qcc has neither. -O2 leaves out the definitions of
        // parameters, locals and immediates; -O3 also threads jumps into a switch's cases and to
        // a loop's head, and puts a copy of a return in place of a jump to it.
        RoundTripCase{"ControlFlowProgramByFteqcc", "tests/roundtrip/programs/control_flow", Compiler::kFteqcc, {},
                      {Compiler::kFteqcc}},
        RoundTripCase{"ControlFlowProgramByFteqccO0", "tests/roundtrip/programs/control_flow", Compiler::kFteqcc,
                      {"-O0"}, {Compiler::kFteqcc}},
        RoundTripCase{"ControlFlowProgramByFteqccO1", "tests/roundtrip/programs/control_flow", Compiler::kFteqcc,
                      {"-O1"}, {Compiler::kFteqcc}},
        RoundTripCase{"ControlFlowProgramByFteqccO2", "tests/roundtrip/programs/control_flow", Compiler::kFteqcc,
                      {"-O2"}, {Compiler::kFteqcc}},
        RoundTripCase{"ControlFlowProgramByFteqccO3", "tests/roundtrip/programs/control_flow", Compiler::kFteqcc,
                      {"-O3"}, {Compiler::kFteqcc}},
        RoundTripCase{"ReturningLoopProgram", "tests/roundtrip/programs/returning_loop", Compiler::kFteqcc, {},
                      {Compiler::kFteqcc}},
        RoundTripCase{"ReturningLoopProgramO3", "tests/roundtrip/programs/returning_loop", Compiler::kFteqcc, {"-O3"},
                      {Compiler::kFteqcc}},
        // Expression forms of fteqcc's own, at each of its optimisation levels.
        RoundTripCase{"FteqccFormsProgramO0", "tests/roundtrip/programs/fteqcc_forms", Compiler::kFteqcc, {"-O0"},
                      {Compiler::kFteqcc}},
        RoundTripCase{"FteqccFormsProgram", "tests/roundtrip/programs/fteqcc_forms", Compiler::kFteqcc, {},
                      {Compiler::kFteqcc}},
        RoundTripCase{"FteqccFormsProgramO1", "tests/roundtrip/programs/fteqcc_forms", Compiler::kFteqcc, {"-O1"},
                      {Compiler::kFteqcc}},
        RoundTripCase{"FteqccFormsProgramO2", "tests/roundtrip/programs/fteqcc_forms", Compiler::kFteqcc, {"-O2"},
                      {Compiler::kFteqcc}},
        // A temporary that keeps its slot of the function's own across random(), which -O3 leaves
        // unnamed, tells that builtin.
        RoundTripCase{"FteqccFormsProgramO3", "tests/roundtrip/programs/fteqcc_forms", Compiler::kFteqcc, {"-O3"},
                      {Compiler::kFteqcc}},
        // Locals and temporaries as fteqcc allocates them: function- and field-typed locals, a
        // vector tested whole, a local declared inside a block below a result kept across calls,
        // and the pool's temporaries among the slots of the function that first needed them.
        RoundTripCase{"LocalsProgram", "tests/roundtrip/programs/locals", Compiler::kFteqcc, {}, {Compiler::kFteqcc}},
        // Parameters past the eighth, which fteqcc passes in globals of its own; -O2 leaves out
        // their definitions. At -O3, which also drops the builtins' globals, the tenth, a string,
        // is written as a float yet.
        RoundTripCase{"ManyParametersProgram", "tests/roundtrip/programs/many_parameters", Compiler::kFteqcc, {},
                      {Compiler::kFteqcc}},
        RoundTripCase{"ManyParametersProgramO2", "tests/roundtrip/programs/many_parameters", Compiler::kFteqcc,
                      {"-O2"}, {Compiler::kFteqcc}},
        // Parameters, locals and constants that only their uses type, where -O2 leaves out their
        // definitions.
        RoundTripCase{"StrippedDefinitionsProgramO2", "tests/roundtrip/programs/stripped", Compiler::kFteqcc, {"-O2"},
                      {Compiler::kFteqcc}},
        // -O3 drops every builtin's name, and fteqcc keeps temporaries across a call to random()
        // as across no other: only a temporary of the shared pool kept so tells which it is.
        RoundTripCase{"StrippedDefinitionsProgramO3", "tests/roundtrip/programs/stripped", Compiler::kFteqcc, {"-O3"},
                      {Compiler::kFteqcc}},
        RoundTripCase{"StrippedDefinitionsProgramTfteO2", "tests/roundtrip/programs/stripped", Compiler::kFteqcc,
                      {"-Tfte", "-O2"}, {Compiler::kFteqcc}},
        // Quake 1.06 by fteqcc. -O3 threads jumps into nested else chains, through the jumps it
        // then replaces with the return they go to, and past a loop's jump back to its head.
        RoundTripCase{"Quake106ByFteqcc", "../shared/qc/quake106", Compiler::kFteqcc, {}, {Compiler::kFteqcc}},
        RoundTripCase{"Quake106ByFteqccO0", "../shared/qc/quake106", Compiler::kFteqcc, {"-O0"}, {Compiler::kFteqcc}},
        RoundTripCase{"Quake106ByFteqccO1", "../shared/qc/quake106", Compiler::kFteqcc, {"-O1"}, {Compiler::kFteqcc}},
        RoundTripCase{"Quake106ByFteqccO2", "../shared/qc/quake106", Compiler::kFteqcc, {"-O2"}, {Compiler::kFteqcc}},
        RoundTripCase{"Quake106ByFteqccO3", "../shared/qc/quake106", Compiler::kFteqcc, {"-O3"}, {Compiler::kFteqcc}},
        // -Tfte -O2 leaves out the definitions of parameters, locals and immediates, as -O2 does.
        RoundTripCase{"Quake106ByFteqccTfte", "../shared/qc/quake106", Compiler::kFteqcc, {"-Tfte"}, {Compiler::kFteqcc}},
        RoundTripCase{"Quake106ByFteqccTfteO2", "../shared/qc/quake106", Compiler::kFteqcc, {"-Tfte", "-O2"},
                      {Compiler::kFteqcc}},
        // Released mods: no one knows what built them, so fteqcc without options must build the
        // source and decompiling that gives it again. Every one is written now, the functions
        // the exact form refuses in the plain form; what still stops each is named beside it.
        // frikbotnex's compiler kept its constants in a pool apart from the code that reads them,
        // and the names of globals nothing reads.
        RoundTripCase{"Frikbotnex", "../shared/images/frikbotnex.dat", Compiler::kFteqcc, {}, {Compiler::kFteqcc}, false,
                      false},
        RoundTripCase{"Portalgun", "../shared/images/portalgun.dat", Compiler::kFteqcc, {}, {Compiler::kFteqcc}, false, false},
        RoundTripCase{"LibreProgsDeluxe", "../shared/images/libreprogsdeluxe.dat", Compiler::kFteqcc, {},
                      {Compiler::kFteqcc}, false, false},
        RoundTripCase{"Slipgate", "../shared/images/slipgate.dat", Compiler::kFteqcc, {}, {Compiler::kFteqcc}, false, false},
        RoundTripCase{"SlipgateCsprogs", "../shared/images/slipgate-csprogs.dat", Compiler::kFteqcc, {},
                      {Compiler::kFteqcc}, false, false},
        RoundTripCase{"BouncingRockets", "../shared/images/bouncingrockets.dat", Compiler::kFteqcc, {},
                      {Compiler::kFteqcc}, false, false},
        RoundTripCase{"Fbca", "../shared/images/fbca.dat", Compiler::kFteqcc, {}, {Compiler::kFteqcc}, false, false},
        RoundTripCase{"ProgsDump", "../shared/images/progs_dump.dat", Compiler::kFteqcc, {}, {Compiler::kFteqcc}, false,
                      false},
        // Builds; not a fixpoint: Debian's fteqcc gives literals the slot of an equal named
        // constant (0 comes back as FALSE), unnamed float and vector constants are declared that
        // the rebuild drops, and the plain form's rebuilds go plain again with temporaries anew.
        RoundTripCase{"Wrath", "../shared/images/wrath.dat", Compiler::kFteqcc, {}, {Compiler::kFteqcc}, false, false,
                      false},
        RoundTripCase{"Hexen2", "../shared/images/hexen2.dat", Compiler::kHcc, {"-os"}, {Compiler::kHcc}},
        // Without -os hcc keeps every string apart: the same code, reported as a share.
        RoundTripCase{"Hexen2WithoutOptions", "../shared/images/hexen2.dat", Compiler::kHcc, {}, {Compiler::kHcc}, false,
                      false},
        // Hexen II mods: hcc, options unknown.
        RoundTripCase{"RavenhurstProgs", "../shared/images/ravenhurst-progs.dat", Compiler::kHcc, {}, {Compiler::kHcc},
                      false, false},
        RoundTripCase{"RavenhurstProgs2", "../shared/images/ravenhurst-progs2.dat", Compiler::kHcc, {}, {Compiler::kHcc},
                      false, false},
        // FTE's version 7 images, all written; satcoop2 round-trips. Their pointers go to
        // Debian's fteqcc's assembler now; satcoop2-csprogs builds, and its second decompile
        // differs in the plain form's temporaries that only assembler names, which the rebuild
        // leaves unnamed. fortressone-qwprogs builds; not a fixpoint yet.
        RoundTripCase{"Satcoop2", "../shared/images/satcoop2.dat", Compiler::kFteqcc, {}, {Compiler::kFteqcc}, false, false},
        RoundTripCase{"Satcoop2Csprogs", "../shared/images/satcoop2-csprogs.dat", Compiler::kFteqcc, {},
                      {Compiler::kFteqcc}, false, false, false},
        RoundTripCase{"FortressoneQwprogs", "../shared/images/fortressone-qwprogs.dat", Compiler::kFteqcc, {},
                      {Compiler::kFteqcc}, false, false, false},
        RoundTripCase{"FteCoverageProgram", "tests/roundtrip/programs/fte_coverage", Compiler::kFteqcc, {},
                      {Compiler::kFteqcc}},
        RoundTripCase{"FteCoverageProgramTfte", "tests/roundtrip/programs/fte_coverage", Compiler::kFteqcc, {"-Tfte"},
                      {Compiler::kFteqcc}},
        RoundTripCase{"Hexen2CoverageProgram", "tests/roundtrip/programs/hexen2_coverage", Compiler::kHcc, {},
                      {Compiler::kHcc}},
        RoundTripCase{"FteIncrementsAndFieldPointers", "tests/roundtrip/programs/fte_increments_and_field_pointers",
                      Compiler::kFteqcc, {}, {Compiler::kFteqcc}},
        RoundTripCase{"FteHexenInstructions", "tests/roundtrip/programs/fte_hexen_instructions", Compiler::kFteqcc, {},
                      {Compiler::kFteqcc}},
        RoundTripCase{"FteHexenInstructionsO2", "tests/roundtrip/programs/fte_hexen_instructions", Compiler::kFteqcc,
                      {"-O2"}, {Compiler::kFteqcc}}),
    [](const testing::TestParamInfo<RoundTripCase>& info) { return info.param.name; });

}  // namespace
}  // namespace morlo::test
