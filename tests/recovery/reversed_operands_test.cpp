// Newer fteqcc computes a stored value before the field's address, a call's second argument
// before its first, and random()'s result into a temporary; the source is the same either way.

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

// The program fteqcc -Tfte builds from one function body.
program::Program Built(const std::string& body) {
    test::TempDir dir;
    std::ofstream(dir.Path() / "progs.src") << "progs.dat\ndefs.qc\n";
    std::ofstream(dir.Path() / "defs.qc")
        << "entity self;\nvoid end_sys_globals;\n.float nextthink;\nvoid end_sys_fields;\nfloat time;\n"
           "void(float a, float b) two = #1;\n"
           "void() later = { " << body << " };\n";
    const test::Compilation built = test::Compile(test::Compiler::kFteqcc, dir.Path(), {"-Tfte"});
    EXPECT_TRUE(built.succeeded) << built.output;
    return built.succeeded ? program::LoadProgram(program::FileSource(built.image.string())) : program::Program{};
}

TEST(ReversedOperands, ReadAsTheSourceTheUsualOrderGives) {
    if (!test::CompilerPath(test::Compiler::kFteqcc)) GTEST_SKIP() << "no fteqcc";
    program::Program usual = Built("self.nextthink = time + 0.1; two(time + 1, time * 2);");
    ASSERT_FALSE(usual.functions.empty());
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

TEST(ReversedOperands, RandomIntoATemporaryIsRandomStill) {
    if (!test::CompilerPath(test::Compiler::kFteqcc)) GTEST_SKIP() << "no fteqcc";
    program::Program usual = Built("two(random(), time);");
    ASSERT_FALSE(usual.functions.empty());
    program::Program into = usual;
    // RAND0 into RETURN, CALL2H reading it: give both a slot of no definition instead.
    const auto first = static_cast<std::size_t>(usual.functions.back().firstStatement);
    ASSERT_EQ(usual.statements[first].op, 92u);
    ASSERT_EQ(usual.statements[first + 1].op, 106u);
    const auto temporary = static_cast<std::uint32_t>(into.globals.size());
    into.globals.push_back(0);
    into.statements[first].c = temporary;
    into.statements[first + 1].b = temporary;
    const std::string text = AllText(DecompileProgram(usual));
    EXPECT_NE(text.find("two(random(), time);"), std::string::npos) << text;
    EXPECT_EQ(AllText(DecompileProgram(into)), text);
}

}  // namespace
}  // namespace morlo::recovery
