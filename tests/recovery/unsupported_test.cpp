#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "program/file_source.h"
#include "recovery/source_set.h"

namespace morlo::recovery {
namespace {

program::Program Sample() {
    return program::LoadProgram(
        program::FileSource((std::filesystem::path(MORLO32_SOURCE_DIR) / "examples/sample/progs.dat").string()));
}

std::size_t FunctionNamed(const program::Program& p, std::string_view name) {
    for (std::size_t f = 0; f < p.functions.size(); ++f)
        if (p.String(p.functions[f].nameOffset) == name) return f;
    ADD_FAILURE() << "no function " << name;
    return 0;
}

std::string UnsupportedMessage(const program::Program& p) {
    try {
        DecompileProgram(p);
    } catch (const Unsupported& e) {
        return e.what();
    }
    return "";
}

TEST(DecompileProgram, TheSampleDecompilesWithoutWarnings) {
    const SourceSet set = DecompileProgram(Sample());
    EXPECT_TRUE(set.warnings.empty());
    EXPECT_EQ(set.functions, 13u);
    ASSERT_GE(set.files.size(), 2u);
    EXPECT_EQ(set.files[0].path, "progs.src");
    EXPECT_EQ(set.files[0].text, "progs.dat\ndefs.qc\nmathlib.qc\nmonster.qc\nworld.qc\n");
}

TEST(DecompileProgram, AValueNoLiteralSpellsIsWrittenNearestWithAWarningNamingIt) {
    program::Program p = Sample();
    for (const auto& d : p.globalDefs)
        if (p.String(d.nameOffset) == "TAU") p.globals[d.offset] = 0x7fc00000;  // a NaN
    const SourceSet set = DecompileProgram(p);
    ASSERT_EQ(set.warnings.size(), 1u);
    EXPECT_NE(set.warnings[0].find("TAU"), std::string::npos) << set.warnings[0];
    bool written = false;
    for (const auto& file : set.files) written = written || file.text.find("float TAU = 0;\n") != std::string::npos;
    EXPECT_TRUE(written);
}

// Newer fteqcc records parm_start 0 for a function with neither parameters nor locals: the
// function owns no slots then, not every global above slot 0.
TEST(DecompileProgram, AFunctionRecordedWithoutSlotsAtZeroReadsAsBefore) {
    program::Program p = Sample();
    const SourceSet before = DecompileProgram(p);
    p.functions[FunctionNamed(p, "StartFrame")].parmStart = 0;
    const SourceSet after = DecompileProgram(p);
    ASSERT_EQ(after.files.size(), before.files.size());
    for (std::size_t f = 0; f < before.files.size(); ++f) EXPECT_EQ(after.files[f].text, before.files[f].text);
}

// A damaged image whose function takes its own global as its parameter: a function-typed
// parameter's type is what its calls tell, here the function's own, without end.
TEST(DecompileProgram, AFunctionWhoseParameterIsItsOwnGlobalIsWritten) {
    program::Program p = Sample();
    const std::size_t f = FunctionNamed(p, "StartFrame");
    for (const auto& d : p.globalDefs)
        if (p.String(d.nameOffset) == "StartFrame") p.functions[f].parmStart = d.offset;
    p.functions[f].paramCount = 1;
    p.functions[f].paramSizes[0] = 1;
    p.functions[f].locals = std::max(p.functions[f].locals, 1);
    const SourceSet set = DecompileProgram(p);
    std::string text;
    for (const auto& file : set.files) text += file.text;
    EXPECT_NE(text.find("void(void() StartFrame) StartFrame"), std::string::npos) << text;
}

// An opcode morlo has no form for stops the run with one message that names it, the function
// and the statement, whether an instruction set defines it or none does.
TEST(DecompileProgram, AnOpcodeWithoutAFormIsNamedWithItsFunctionAndStatement) {
    const struct {
        std::uint32_t op;
        std::string_view says;
    } cases[] = {{124, "has opcode 124 (LOADP_ITOF), which morlo cannot write as source yet"},
                 {212, "has opcode 212 (UNUSED), which morlo cannot write as source yet"},
                 {282, "has opcode 282, which no instruction set defines"},
                 {65535, "has opcode 65535, which no instruction set defines"}};
    for (const auto& c : cases) {
        program::Program p = Sample();
        const auto first = static_cast<std::uint32_t>(p.functions[FunctionNamed(p, "clamp")].firstStatement);
        p.statements[first].op = c.op;
        EXPECT_EQ(UnsupportedMessage(p), "function clamp, statement " + std::to_string(first) + ": " + std::string(c.says));
    }
}

}  // namespace
}  // namespace morlo::recovery
