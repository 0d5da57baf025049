// How operand slots become nodes: aliases and assignments of the store rule, placeholders for
// empty slots, return types inferred from call results, vector first components, and results
// bound into slots that already hold something.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "decompiler/console_lines.h"
#include "support/image_builder.h"
#include "support/run_capture.h"

namespace morlo::test {
namespace {

using Code = std::vector<image::Statement>;

// The slot numbers that CaseImage hands to a case, so that its code needs no fixed numbers. A
// vector's field holds its first slot: pos + 1 is the slot of pos_y.
struct Slots {
    std::uint16_t X, Y, Z, D27, str, pos, V2, e, fn, K1;
    std::uint16_t F;  // names function 1, "F", defined in callee.qc
    std::uint16_t G;  // names function 1 as well, but its definition is flagged
    std::uint16_t T;
};

// One image and what it must print. `functions` is a callback because the slots are known only
// once CaseImage has defined the globals. The trailing members have defaults, so a case lists them
// only when it expects messages or another return type.
struct OperandCase {
    const char* name;
    std::function<std::vector<Code>(const Slots&)> functions;  // f1, f2, ... in case.qc
    std::vector<std::vector<std::string>> bodies;              // their statement lines
    // Expected between the first and the last progress line, in the order in which the slots are
    // read.
    std::vector<std::string> diagnostics = {};
    // F's header in callee.qc. Its return type comes from how the functions of case.qc read the
    // call's result.
    const char* calleeHeader = "void() F = ";
    friend void PrintTo(const OperandCase& c, std::ostream* os) { *os << c.name; }
};

// The slot is printed as eight hexadecimal digits: 26 is 0000001A.
const std::string kSlot26Read = "Error : reading an uninitialized location : 0000001A";

// The first three cases pin the store rule at its edge. A store into slot 25 prints nothing and
// the later read yields its source, so `return X;` comes out; stores into 26 and 27 print as
// assignments, 26 through a placeholder because nothing defines it.
const OperandCase kCases[] = {
    {"StoreIntoSlot25IsAnAlias",
     [](const Slots& s) { return std::vector<Code>{{Op(31, s.X, 25), Op(43, 25)}}; },
     {{"\treturn X;"}}},
    {"StoreIntoSlot26IsAnAssignmentToAPlaceholder",
     [](const Slots& s) { return std::vector<Code>{{Op(31, s.X, 26), Op(43, 26)}}; },
     {{"\t?/0000001A\\? = X;", "\treturn ?/0000001A\\?;"}},
     {kSlot26Read, kSlot26Read}},
    {"StoreIntoDefinedSlot27IsAnAssignment",
     [](const Slots& s) { return std::vector<Code>{{Op(31, s.X, 27), Op(43, 27)}}; },
     {{"\td = X;", "\treturn d;"}}},
    {"EachReadOfAnEmptySlotMakesAPlaceholder",
     [](const Slots& s) { return std::vector<Code>{{Op(6, 26, 26, s.T)}}; },
     {{"\t?/0000001A\\? + ?/0000001A\\?;"}},
     {kSlot26Read, kSlot26Read}},
    {"CallResultReadAsFloatInfersFloat",
     [](const Slots& s) { return std::vector<Code>{{Op(51, s.F), Op(31, 1, s.X)}}; },
     {{"\tX = F();"}},
     {},
     "float() F = "},
    {"LastReadOfTheRunWins",
     [](const Slots& s) {
         // Slot 1 holds a call's result. f1 reads it with the float store 31 and f2 with the
         // string store 33, and the later of the two decides F's header.
         return std::vector<Code>{{Op(51, s.F), Op(31, 1, s.X)}, {Op(51, s.F), Op(33, 1, s.str)}};
     },
     {{"\tX = F();"}, {"\tstr = F();"}},
     {},
     "string() F = "},
    {"ResultAliasedThroughATemporaryInfersNothing",
     [](const Slots& s) { return std::vector<Code>{{Op(51, s.F), Op(31, 1, s.T), Op(31, s.T, s.X)}}; },
     {{"\tX = F();"}}},
    {"FlaggedCalleeInfersNothing",
     [](const Slots& s) { return std::vector<Code>{{Op(51, s.G), Op(31, 1, s.X)}}; },
     {{"\tX = G();"}}},
    {"ExpressionCalleeInfersNothing",
     [](const Slots& s) { return std::vector<Code>{{Op(29, s.e, s.fn, s.T), Op(51, s.T), Op(31, 1, s.X)}}; },
     {{"\tX = e.fn();"}}},
    {"SlotsKeepTheirNodesIntoTheNextFunction",
     [](const Slots& s) {
         // f1 leaves X + 1 in T and F() in slot 1, and still prints both as statements of its own.
         // f2 then finds the same nodes there, and its float read of slot 1 still sets F's return
         // type.
         return std::vector<Code>{{Op(6, s.X, s.K1, s.T), Op(51, s.F)}, {Op(31, s.T, s.Y), Op(31, 1, s.Z)}};
     },
     {{"\tX + 1;", "\tF();"}, {"\tY = X + 1;", "\tZ = F();"}},
     {},
     "float() F = "},
    {"VectorReadAsFloatIsItsFirstComponent",
     [](const Slots& s) {
         // The same slot prints by how it is read: the float store and the return give pos_x, the
         // vector sum and the vector store give pos. The slot after it has a definition of its own
         // and prints as pos_y.
         return std::vector<Code>{{Op(31, s.pos, s.X), Op(7, s.pos, s.pos, s.T), Op(32, s.pos, s.V2),
                                   Op(31, s.pos + 1, s.Y), Op(43, s.pos)}};
     },
     {{"\tX = pos_x;", "\tpos + pos;", "\tV2 = pos;", "\tY = pos_y;", "\treturn pos_x;"}}},
    {"ResultIntoATemporaryHoldingAPendingExpression",
     [](const Slots& s) { return std::vector<Code>{{Op(6, s.X, s.K1, s.T), Op(8, s.Y, s.K1, s.T)}}; },
     {{"\tX + 1 = Y - 1;"}}},
    {"ResultIntoAVariableKeepsTheVariable",
     [](const Slots& s) { return std::vector<Code>{{Op(6, s.X, s.K1, s.Y), Op(31, s.Y, s.X)}}; },
     {{"\tY = X + 1;", "\tX = Y;"}}},
    {"TwoStoresOfOneTemporaryChain",
     [](const Slots& s) { return std::vector<Code>{{Op(6, s.Z, s.K1, s.T), Op(31, s.T, s.Y), Op(31, s.T, s.X)}}; },
     {{"\tX = Y = Z + 1;"}}},
    {"StoreOfAVariableDoesNotRebindIt",
     [](const Slots& s) { return std::vector<Code>{{Op(31, s.Y, s.X), Op(31, s.Y, s.Z)}}; },
     {{"\tX = Y;", "\tZ = Y;"}}},
};

ImageBuilder CaseImage(const OperandCase& testCase) {
    ImageBuilder image;
    image.statements.push_back({});  // unused, so every function has statements after 0
    // Slot 27 lies below the first one the builder hands out, so it is defined by number.
    image.Define(27, image::kFloat, "d");
    Slots s{};
    s.X = image.Float("X", 0);
    s.Y = image.Float("Y", 0);
    s.Z = image.Float("Z", 0);
    s.str = image.Global(image::kString, "str");
    s.pos = image.Vector("pos", 0, 0, 0);
    image.Define(s.pos + 1, image::kFloat, "pos_y");
    s.V2 = image.Vector("V2", 0, 0, 0);
    s.e = image.Global(image::kEntity, "e");
    s.fn = image.Global(image::kField, "fn");
    s.K1 = image.ImmediateFloat(1);
    // Function 1 does not exist yet. The number is right because F, below, is the first function
    // added; the functions of the case follow from number 2.
    s.F = image.FunctionGlobal("F", 1);
    // The value 1 names the same function as F does; the last argument sets the flag.
    s.G = image.Global(image::kFunction, "G", 1, 1);
    s.T = image.Temp();
    image.Function("F", "callee.qc", {});
    const std::vector<Code> functions = testCase.functions(s);
    for (std::size_t i = 0; i < functions.size(); ++i)
        image.Function("f" + std::to_string(i + 1), "case.qc", functions[i]);
    return image;
}

class OperandResolution : public testing::TestWithParam<OperandCase> {};

TEST_P(OperandResolution, PrintsTheResolvedNodes) {
    const OperandCase& testCase = GetParam();
    RunResult result = RunInProcess(CaseImage(testCase));
    ASSERT_EQ(result.exitCode, 0) << result.console;
    // Function 0 and F come before the case's functions, so one body makes the last number 2.
    const int last = static_cast<int>(testCase.bodies.size()) + 1;
    std::vector<std::string> decompiling = {Progress(0, last)};
    decompiling.insert(decompiling.end(), testCase.diagnostics.begin(), testCase.diagnostics.end());
    decompiling.push_back(Progress(last, last));
    EXPECT_EQ(result.console, CompletedRun(decompiling, {"callee.qc", "case.qc"}));
    std::vector<std::string> definitions;
    for (std::size_t i = 0; i < testCase.bodies.size(); ++i) {
        definitions.insert(definitions.end(), {"void() f" + std::to_string(i + 1) + " = ", "{"});
        definitions.insert(definitions.end(), testCase.bodies[i].begin(), testCase.bodies[i].end());
        // Each definition is followed by an empty line, the last one included.
        definitions.insert(definitions.end(), {"};", ""});
    }
    EXPECT_EQ(result.files["case.qc"], Lines(definitions));
    // F has no statements, so its header is what varies between the cases here.
    EXPECT_EQ(result.files["callee.qc"], Lines({testCase.calleeHeader, "{", "};", ""}));
}

INSTANTIATE_TEST_SUITE_P(Decompiler, OperandResolution, testing::ValuesIn(kCases),
                         testing::PrintToStringParamName());

// Every first-component read appends its own "pos_x" to the string table, so string offsets
// of the image that lie past its string section find one copy after another.
TEST(OperandResolution, EachFirstComponentReadAppendsItsOwnName) {
    ImageBuilder image;
    image.statements.push_back({});
    const std::uint16_t pos = image.Vector("pos", 0, 0, 0);
    const std::uint16_t x = image.Float("x", 0);
    const std::uint16_t text = image.Global(image::kString, "text");
    const std::uint16_t first = image.Global(image::kString, "IMMEDIATE");
    const std::uint16_t second = image.Global(image::kString, "IMMEDIATE");
    const std::uint16_t third = image.Global(image::kString, "IMMEDIATE");
    // The two float reads of pos append a copy of "pos_x" each; the three string stores then look
    // up offsets that were past the end when the image was built.
    image.Function("f", "case.qc",
                   {Op(31, pos, x), Op(31, pos, x), Op(33, first, text), Op(33, second, text), Op(33, third, text)});
    // Take the size after the last call that adds a name, since the function's own name and file
    // go into the string table too. Measured earlier, the offsets would fall inside the section.
    const auto end = static_cast<std::uint32_t>(image.strings.size());
    image.globals[first] = end;
    image.globals[second] = end + 6;   // "pos_x" and its zero byte
    image.globals[third] = end + 12;   // past both copies
    RunResult result = RunInProcess(image);
    ASSERT_EQ(result.exitCode, 0) << result.console;
    EXPECT_EQ(result.files["case.qc"],
              Lines({"void() f = ", "{", "\tx = pos_x;", "\tx = pos_x;", "\ttext = \"pos_x\";", "\ttext = \"pos_x\";",
                     "\ttext = \"\";", "};", ""}));
}

}  // namespace
}  // namespace morlo::test
