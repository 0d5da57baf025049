// The coverage programs stay honest as they change: each one, built by the compiler it is
// written for, still uses every instruction of its range that the compiler can emit.

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <sstream>

#include "program/file_source.h"
#include "roundtrip/scratch_compile.h"

namespace morlo::test {
namespace {
namespace fs = std::filesystem;

struct CoverageCase {
    std::string name;
    std::string path;  // the source directory, relative to the source tree
    Compiler compiler;
    std::uint32_t firstOpcode;
    std::uint32_t lastOpcode;
    std::set<std::uint32_t> notEmitted;  // in the range, but the compiler has no source for it
};

void PrintTo(const CoverageCase& program, std::ostream* out) { *out << program.name; }

class CoverageProgram : public testing::TestWithParam<CoverageCase> {};

TEST_P(CoverageProgram, UsesEveryInstructionItsCompilerCanEmit) {
    const CoverageCase& program = GetParam();
    if (!CompilerPath(program.compiler)) GTEST_SKIP() << "no " << CompilerName(program.compiler);
    const Compilation built = Compile(program.compiler, fs::path(MORLO32_SOURCE_DIR) / program.path);
    ASSERT_TRUE(built.succeeded) << built.output;

    std::set<std::uint32_t> used;
    for (const auto& statement : program::LoadProgram(program::FileSource(built.image.string())).statements)
        used.insert(statement.op);
    std::ostringstream missing;
    for (std::uint32_t op = program.firstOpcode; op <= program.lastOpcode; ++op)
        if (!program.notEmitted.contains(op) && !used.contains(op)) missing << " " << op;
    EXPECT_EQ(missing.str(), "") << "opcodes the program no longer uses";
    for (const std::uint32_t op : program.notEmitted)
        EXPECT_FALSE(used.contains(op)) << "opcode " << op << " is emitted after all: take it off the list";
}

INSTANTIATE_TEST_SUITE_P(
    Programs, CoverageProgram,
    testing::Values(
        // qcc emits all of Quake's instructions: IF only for do-while, STORE_FLD only for a name of
        // field type assigned another field, LOAD_FLD and STOREP_FLD only through a field of fields.
        CoverageCase{"Quake", "tests/roundtrip/programs/quake_coverage", Compiler::kQcc, 0, 65, {}},
        // hcc matches `entity.vector *= float` against MULSTOREP_F first and then refuses the
        // vector as a type mismatch, so MULSTOREP_VF (69) has no source.
        CoverageCase{"Hexen2", "tests/roundtrip/programs/hexen2_coverage", Compiler::kHcc, 66, 104, {69}},
        // Debian's fteqcc tests strings and ints with IFNOT_F and negates an int with NOT_FNC
        // (no 136-138), refuses int and float mixed in * and / and `f != i` (no 179-184, 196),
        // and writes nothing from 197 to 216 for its FTE target. It loads through a pointer to
        // a function with LOADP_FLD (no 159), converts after loading, not on it (no 124, 125),
        // and refuses `e.f` for a pointer field f (no 153). STORE_I (113) and LOADP_FLD (158)
        // wait in the pending fte_increments_and_field_pointers; pointer arithmetic (144) the
        // program leaves out for now.
        CoverageCase{"Fte", "tests/roundtrip/programs/fte_coverage", Compiler::kFteqcc, 105, 218,
                     {113, 124, 125, 136, 137, 138, 144, 153, 158, 159, 179,
                      180, 181, 182, 183, 184, 196, 197, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207, 208, 209,
                      210, 211, 212, 213, 214, 215, 216}}),
    [](const testing::TestParamInfo<CoverageCase>& info) { return info.param.name; });

// Written for qcc, the Quake program stays inside what fteqcc accepts too.
TEST(QuakeCoverageProgram, BuildsWithFteqcc) {
    if (!CompilerPath(Compiler::kFteqcc)) GTEST_SKIP() << "no fteqcc";
    const Compilation built =
        Compile(Compiler::kFteqcc, fs::path(MORLO32_SOURCE_DIR) / "tests/roundtrip/programs/quake_coverage");
    EXPECT_TRUE(built.succeeded) << built.output;
}

}  // namespace
}  // namespace morlo::test
