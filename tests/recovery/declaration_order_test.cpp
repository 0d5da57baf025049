// What a body names must be declared before it: images laid out with a function's callee
// further on get its prototype just before the body, and fteqcc builds it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program/file_source.h"
#include "recovery/source_set.h"
#include "support/fteqcc_build.h"
#include "support/image_builder.h"
#include "support/run_capture.h"

namespace morlo::recovery {
namespace {

using test::Op;

constexpr std::uint8_t kFloatType = 2;
constexpr std::uint8_t kSaved = 0x80;
// The first four are opcode numbers. The last two are global slots: a call leaves its result in
// slot 1 and takes its first argument from slot 4.
constexpr std::uint16_t kStoreF = 31, kCall0 = 51, kCall1 = 52, kReturnOp = 43, kReturn = 1, kFirstParm = 4;

// Joins the files in the set's order, so a position in the text also tells which of two
// declarations the compiler meets first.
std::string AllText(const SourceSet& set) {
    std::string text;
    for (const auto& file : set.files) text += file.text;
    return text;
}

// `caller` sets `total = callee();`, and `callee` comes after it in the image.
test::ImageBuilder CallerBeforeItsNames() {
    test::ImageBuilder image;
    image.statements.push_back({});
    image.Global(0, "end_sys_globals");
    image.Global(0, "end_sys_fields");
    const std::uint16_t total = image.Float("total", 0, kSaved);
    const auto next = static_cast<std::uint16_t>(image.globals.size());
    // The body of caller has to name callee's global before that global exists, so both slots are
    // worked out ahead: the next free one and the one after it. The expectations below fail if the
    // builder hands out other slots.
    const std::uint16_t callerSlot = next, calleeSlot = next + 1;
    const std::int32_t caller =
        image.Function("caller", "source.qc", {Op(kCall0, calleeSlot), Op(kStoreF, kReturn, total)});
    EXPECT_EQ(image.FunctionGlobal("caller", caller), callerSlot);
    const std::int32_t callee = image.Function("callee", "source.qc", {Op(kReturnOp, total)});
    EXPECT_EQ(image.FunctionGlobal("callee", callee), calleeSlot);
    return image;
}

TEST(DeclarationOrder, ANameDeclaredFurtherOnIsDeclaredBeforeTheBodyThatUsesItAndFteqccBuildsIt) {
    const SourceSet set = DecompileProgram(program::LoadProgram(program::MemorySource(CallerBeforeItsNames().Bytes())));
    const std::string text = AllText(set);
    const std::size_t caller = text.find("void() caller =");
    const std::string declaration = "\nfloat() callee;\n";
    // A missing declaration also fails here, as find then returns npos, which is greater than any
    // position.
    EXPECT_LT(text.find(declaration), caller) << text;
    // The search starts at caller's body, so it finds just a second prototype. The definition has
    // " =" after the name and does not match.
    EXPECT_EQ(text.find(declaration, caller), std::string::npos) << "declared twice:\n" << text;
    EXPECT_NE(text.find("float() callee =", caller), std::string::npos) << text;

    // The skip comes after the checks on the text, so those run even where fteqcc is not
    // installed.
    if (!test::HasFteqcc()) GTEST_SKIP() << "no fteqcc";
    test::TempDir dir;
    std::string log;
    EXPECT_TRUE(test::BuildsWithFteqcc(set, dir, log)) << log << text;
}

// Names are listed in record order, so comparing two lists also compares the order of the
// functions.
std::vector<std::string> FunctionNames(const program::Program& program) {
    std::vector<std::string> names;
    for (const auto& f : program.functions) names.emplace_back(program.String(f.nameOffset));
    return names;
}

// Newer fteqcc keeps no global for a function that only the engine calls by name, nor for an
// unused builtin: `draw` and `unused` below. `draw` calls `print`, which keeps its global.
TEST(DeclarationOrder, FunctionsWithoutAGlobalAreWrittenInRecordOrderAndRebuildTheSameRecords) {
    test::ImageBuilder image;
    image.statements.push_back({});
    image.Global(0, "end_sys_globals");
    image.Global(0, "end_sys_fields");
    const std::uint16_t message = image.ImmediateString("hi");
    image.Builtin("unused", "defs.qc", 2);
    const std::int32_t print = image.Builtin("print", "defs.qc", 1);
    // Only print is given a global; unused and draw exist as function records alone, which is the
    // state under test.
    const std::uint16_t printSlot = image.FunctionGlobal("print", print);
    // The text goes into the first argument slot and the call then passes one argument, which has
    // to come back as print("hi").
    image.Function("draw", "view.qc", {Op(kStoreF, message, kFirstParm), Op(kCall1, printSlot)});
    const auto bytes = image.Bytes();
    const program::Program original = program::LoadProgram(program::MemorySource(bytes));
    // An assertion and not an expectation, because the rest means nothing if the image does not
    // start with these records. The first, unnamed record is function 0.
    ASSERT_EQ(FunctionNames(original), (std::vector<std::string>{"", "unused", "print", "draw"}));

    const SourceSet set = DecompileProgram(original);
    const std::string text = AllText(set);
    for (const char* expected : {"void() unused = #2;", "void() draw =\n{\n\tprint(\"hi\");\n};"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;

    if (!test::HasFteqcc()) GTEST_SKIP() << "no fteqcc";
    test::TempDir dir;
    std::string log;
    ASSERT_TRUE(test::BuildsWithFteqcc(set, dir, log)) << log << text;
    const program::Program rebuilt = program::LoadProgram(program::FileSource((dir.Path() / "progs.dat").string()));
    // The rebuilt image must hold the same function names in the same order; statements and
    // globals are not compared.
    EXPECT_EQ(FunctionNames(rebuilt), FunctionNames(original));
}

}  // namespace
}  // namespace morlo::recovery
