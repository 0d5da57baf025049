// Newer fteqcc computes a stored value before the field's address and a call's second argument
// before its first; the source is the same either way.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <utility>

#include "program/file_source.h"
#include "recovery/source_set.h"
#include "roundtrip/scratch_compile.h"

namespace morlo::recovery {
namespace {
namespace fs = std::filesystem;

std::string AllText(const SourceSet& set) {
    std::string text;
    for (const auto& file : set.files) text += file.text;
    return text;
}

TEST(ReversedOperands, ReadAsTheSourceTheUsualOrderGives) {
    using test::Compiler;
    if (!test::CompilerPath(Compiler::kFteqcc)) GTEST_SKIP() << "no fteqcc";
    test::TempDir dir;
    std::ofstream(dir.Path() / "progs.src") << "progs.dat\ndefs.qc\n";
    std::ofstream(dir.Path() / "defs.qc")
        << "entity self;\nvoid end_sys_globals;\n.float nextthink;\nvoid end_sys_fields;\nfloat time;\n"
           "void(float a, float b) two = #1;\n"
           "void() later = { self.nextthink = time + 0.1; two(time + 1, time * 2); };\n";
    const test::Compilation built = test::Compile(Compiler::kFteqcc, dir.Path(), {"-Tfte"});
    ASSERT_TRUE(built.succeeded) << built.output;
    program::Program usual = program::LoadProgram(program::FileSource(built.image.string()));
    program::Program reversed = usual;
    // ADDRESS, ADD_F, STOREP_F; then ADD_F, MUL_F, CALL2H: each pair of computations swapped.
    const auto first = static_cast<std::size_t>(usual.functions.back().firstStatement);
    ASSERT_EQ(usual.statements[first].op, 30u);
    ASSERT_EQ(usual.statements[first + 5].op, 106u);
    std::swap(reversed.statements[first], reversed.statements[first + 1]);
    std::swap(reversed.statements[first + 3], reversed.statements[first + 4]);
    const std::string text = AllText(DecompileProgram(usual));
    EXPECT_NE(text.find("self.nextthink = time + 0.1;\n\ttwo(time + 1, time * 2);"), std::string::npos) << text;
    EXPECT_EQ(AllText(DecompileProgram(reversed)), text);
}

}  // namespace
}  // namespace morlo::recovery
