#include <gtest/gtest.h>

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

TEST(DecompileProgram, FlowNoStatementPlacesIsUnsupportedAndNamesTheFunction) {
    program::Program p = Sample();
    const auto& max = p.functions[FunctionNamed(p, "max")];
    // max's `if` turned into a plain jump over the first return.
    for (auto i = static_cast<std::size_t>(max.firstStatement); p.statements[i].op != 0; ++i) {
        if (p.statements[i].op != 50) continue;
        p.statements[i] = {61, p.statements[i].b, 0, 0};
        break;
    }
    const std::string message = UnsupportedMessage(p);
    EXPECT_NE(message.find("function max"), std::string::npos) << message;
    EXPECT_NE(message.find("jump"), std::string::npos) << message;
}

TEST(DecompileProgram, ALoopBackToBeforeItsConditionIsNoWhile) {
    program::Program p = Sample();
    const auto& factorial = p.functions[FunctionNamed(p, "factorial")];
    // The loop's jump back moved up by one, onto `result = 1;`, which then runs every round.
    for (auto i = static_cast<std::size_t>(factorial.firstStatement); p.statements[i].op != 0; ++i)
        if (p.statements[i].op == 61) p.statements[i].a = static_cast<std::uint16_t>(p.JumpOffset(p.statements[i].a) - 1);
    EXPECT_NE(UnsupportedMessage(p).find("function factorial"), std::string::npos);
}

TEST(DecompileProgram, AJumpOutOfItsFunctionIsUnsupported) {
    program::Program p = Sample();
    const auto& max = p.functions[FunctionNamed(p, "max")];
    p.statements[static_cast<std::size_t>(max.firstStatement)] = {61, 0x7000, 0, 0};
    EXPECT_NE(UnsupportedMessage(p).find("function max"), std::string::npos);
}

}  // namespace
}  // namespace morlo::recovery
