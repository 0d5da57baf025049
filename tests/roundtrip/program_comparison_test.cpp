/*
 * Compiles QuakeC sources with the real compilers, loads the images and checks what CompareProgram
 * says of pairs of them: the same, slightly different, or different in a known list of functions.
 * The Quake 1.06 tests share a fixture that builds the game with qcc afresh before each test. The
 * parameterized tests at the end build a small program and an edited scratch copy of it. Where a
 * compiler or shared input is absent the test is skipped, so a run without them says nothing about
 * the comparison.
 */
#include "roundtrip/program_comparison.h"

#include <gtest/gtest.h>

#include "program/file_source.h"
#include "roundtrip/scratch_compile.h"

namespace morlo::test {
namespace {
namespace fs = std::filesystem;

program::Program Load(const fs::path& image) { return program::LoadProgram(program::FileSource(image.string())); }

// A failed build is recorded with the compiler's output and yields an empty program, so the
// calling test goes on to its own checks. The image is loaded while `compilation` lives, because
// its scratch directory holds the file.
program::Program Built(Compiler compiler, const fs::path& source) {
    const Compilation compilation = Compile(compiler, source);
    EXPECT_TRUE(compilation.succeeded) << compilation.output;
    return compilation.succeeded ? Load(compilation.image) : program::Program{};
}

class Quake106Comparison : public testing::Test {
protected:
    void SetUp() override {
        // This check comes before any build, since Compile takes the compiler's path without
        // testing for it. A skip in SetUp returns at once and keeps the test body from running.
        if (!CompilerPath(Compiler::kQcc)) GTEST_SKIP() << "qcc was not built (no ../shared/compilers)";
        source_ = Quake106Source(dir_);
        if (source_.empty()) GTEST_SKIP() << "no ../shared/qc/quake106";
        byQcc_ = Built(Compiler::kQcc, source_);
    }

    // Holds the copy that source_ points into, so it must last as long as the tests that compile
    // source_ again.
    TempDir dir_;
    fs::path source_;
    program::Program byQcc_;
};

TEST_F(Quake106Comparison, TwoBuildsByTheSameCompilerAreTheSameProgram) {
    // Compile makes a new scratch copy on each call, so the two builds run in different
    // directories and neither sees the other's output.
    const ProgramComparison comparison = CompareProgram(byQcc_, Built(Compiler::kQcc, source_));
    EXPECT_TRUE(comparison.Same()) << comparison.Report();
    // Equality over a handful of functions would prove little; this shows that a whole game was
    // compared.
    EXPECT_GT(comparison.functions, 1000u);
}

TEST_F(Quake106Comparison, AnotherCompilersBuildIsNotTheSameProgram) {
    if (!CompilerPath(Compiler::kFteqcc)) GTEST_SKIP() << "no fteqcc on PATH";
    const ProgramComparison comparison = CompareProgram(byQcc_, Built(Compiler::kFteqcc, source_));
    EXPECT_FALSE(comparison.Same());
    EXPECT_LT(comparison.equalFunctions, comparison.functions) << comparison.Report();
    EXPECT_FALSE(comparison.firstDifferences.empty());
}

// Both are Quake 1.06 with a few changes of a mod, built by id's qcc.
TEST_F(Quake106Comparison, SmallModsOfItDifferInFewFunctions) {
    if (SharedImages().empty()) GTEST_SKIP() << "no shared images";
    for (const char* mod : {"nodogs.dat", "shootthroughteleports.dat"}) {
        const ProgramComparison comparison = CompareProgram(Load(SharedImages() / mod), byQcc_);
        std::cout << mod << " against Quake 1.06 built by qcc: " << comparison.Summary() << "\n";
        EXPECT_FALSE(comparison.Same()) << mod;
        // Of 1000 functions, more than 950 would have to be equal to pass.
        EXPECT_GT(comparison.EqualShare(), 0.95) << mod << ": " << comparison.Report();
    }
}

// fteqcc's version 7 and version 6 run the same code but are not the same kind of image.
TEST(ProgramComparison, AnotherHeaderVersionIsADifference) {
    if (!CompilerPath(Compiler::kFteqcc)) GTEST_SKIP() << "no fteqcc";
    const program::Program original = Built(Compiler::kFteqcc, fs::path(MORLO32_SOURCE_DIR) / "tests/roundtrip/programs/fte_coverage");
    // Only the version field of the copy is changed, so the code is equal by construction and the
    // single difference has to come from the header.
    program::Program older = original;
    older.version = 6;
    const ProgramComparison comparison = CompareProgram(original, older);
    EXPECT_EQ(comparison.equalFunctions, comparison.functions);
    // Stops the test on a wrong size, because the next line reads element 0.
    ASSERT_EQ(comparison.definitionDifferences.size(), 1u);
    EXPECT_EQ(comparison.definitionDifferences[0], "header version: original 7, rebuilt 6");
}

struct Edit {
    std::string file;
    // Only the first occurrence is replaced, so this text must be long enough to meet the intended
    // place first.
    std::string from;
    std::string to;
};

struct EditCase {
    std::string name;
    std::vector<Edit> edits;
    // Compared as a whole vector, so the order counts too; empty when the edit must leave every
    // function equal.
    std::vector<std::string> differingFunctions;
    // Says only whether definition differences are expected, not which or how many.
    bool definitionsDiffer = false;
};

void PrintTo(const EditCase& edit, std::ostream* out) { *out << edit.name; }

class EditedProgram : public testing::TestWithParam<EditCase> {};

// Each edit of a small program changes exactly the functions it touches; edits that move
// slots about but keep the program change none.
TEST_P(EditedProgram, DiffersInExactlyTheEditedFunctions) {
    if (!CompilerPath(Compiler::kQcc)) GTEST_SKIP() << "qcc was not built (no ../shared/compilers)";
    const fs::path original = fs::path(MORLO32_SOURCE_DIR) / "tests/roundtrip/programs/edits";
    TempDir dir;
    const fs::path edited = BuildableCopy(original, dir);
    // Edits apply in order, each to the text the one before left. RenamedGlobal needs two, since
    // the declaration in defs.qc and the use in code.qc must change together.
    for (const Edit& edit : GetParam().edits) EditFile(edited / edit.file, edit.from, edit.to);

    const ProgramComparison comparison = CompareProgram(Built(Compiler::kQcc, original), Built(Compiler::kQcc, edited));
    EXPECT_EQ(comparison.differingFunctions, GetParam().differingFunctions) << comparison.Report();
    EXPECT_EQ(comparison.functions, 6u);
    EXPECT_EQ(!comparison.definitionDifferences.empty(), GetParam().definitionsDiffer) << comparison.Report();
}

// ChangedConstant turns 5 into 6 inside tick, so tick alone differs; ChangedInitialValue turns 10
// into 11 in a definition, so no function differs but the definitions do. Each name becomes part
// of a test name, so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    SmallQuakeProgram, EditedProgram,
    testing::Values(
        EditCase{"ChangedConstant", {{"code.qc", "step = 5;", "step = 6;"}}, {"tick"}},
        EditCase{"SwappedStatements",
                 {{"code.qc", "print(\"five\");\n    counter = counter * 5;", "counter = counter * 5;\n    print(\"five\");"}},
                 {"report"}},
        EditCase{"RenamedGlobal",
                 {{"defs.qc", "float limit", "float ceiling"}, {"code.qc", "counter, limit", "counter, ceiling"}},
                 {"tick"},
                 true},
        EditCase{"SwappedParameters", {{"code.qc", "float a, float b", "float b, float a"}}, {"larger"}},
        // Every global after the prototype moves one slot on, the constants among them.
        EditCase{"PrototypeAdded", {{"defs.qc", "float counter;", "void() report;\nfloat counter;"}}, {}},
        // The frame function's global leaves the locals of the function that first named it.
        EditCase{"FrameFunctionDeclaredFirst", {{"defs.qc", "float counter;", "void() stand2;\nfloat counter;"}}, {}},
        EditCase{"ChangedInitialValue", {{"defs.qc", "limit = 10", "limit = 11"}}, {}, true}),
    [](const testing::TestParamInfo<EditCase>& info) { return info.param.name; });

}  // namespace
}  // namespace morlo::test
