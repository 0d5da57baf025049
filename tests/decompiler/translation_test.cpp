// Statement translation: progress lines, calls and pseudo-calls, frame statements, array
// fetches, functions without an end statement, function headers of unusual records, and the
// statements that stop a run.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "decompiler/console_lines.h"
#include "decompiler/decompiler_state.h"
#include "decompiler/translator.h"
#include "image/image.h"
#include "platform/console.h"
#include "support/image_builder.h"
#include "support/loaded_image.h"
#include "support/run_capture.h"

namespace morlo::test {
namespace {

using Code = std::vector<image::Statement>;

// A slot far past the globals of any image made here.
constexpr std::uint16_t kFar = 60000;

// Slot numbers filled in by CaseImage and passed to each case. A vector takes three slots, and its
// field holds the first.
struct Slots {
    std::uint16_t X, Y, Z, pos, e, fn, K1, frame, arr, vecArr;
    std::uint16_t F;          // names function 1, the builtin "void(arg, vector) F" in callee.qc
    std::uint16_t f2;         // names function 3, the second function of case.qc
    std::uint16_t unset;      // a function global holding 0
    std::uint16_t negative;   // a function global holding 0x80000000
    std::uint16_t far;        // a function global naming no record
    std::uint16_t T, T2;
};

using Functions = std::function<std::vector<Code>(const Slots&)>;

// Function 1 is F; the functions of the case follow as f1, f2, ... in case.qc. Function
// f<withoutEnd> gets no end statement.
ImageBuilder CaseImage(const Functions& functions, std::size_t withoutEnd) {
    ImageBuilder image;
    image.statements.push_back({});
    Slots s{};
    s.X = image.Float("X", 0);
    s.Y = image.Float("Y", 0);
    s.Z = image.Float("Z", 0);
    s.pos = image.Vector("pos", 0, 0, 0);
    s.e = image.Global(image::kEntity, "e");
    s.fn = image.Global(image::kField, "fn");
    s.K1 = image.ImmediateFloat(1);
    s.frame = image.Temp();
    // Globals are raw 32-bit words, so the float is stored by its bits. Frame statements print
    // this one as the 2 in `[2, f2]`.
    image.globals[s.frame] = std::bit_cast<std::uint32_t>(2.0f);
    image.globals[image.Temp()] = 2;  // highest index of arr
    s.arr = image.Float("arr", 1);
    // This slot and the next are elements 1 and 2 of arr, which matches the highest index stored
    // just ahead of it. The three must stay adjacent.
    image.Temp();
    image.Temp();
    s.vecArr = image.Vector("vecArr", 0, 0, 0);
    s.F = image.FunctionGlobal("F", 1);
    // F is function 1 and f1 is 2, which makes f2 number 3. A case that uses this slot in a state
    // statement therefore supplies a second function, even if it is just {}.
    s.f2 = image.FunctionGlobal("f2", 3);
    s.unset = image.FunctionGlobal("unset", 0);
    // As a signed 32-bit number this is the smallest one, so it is negative as a function number.
    s.negative = image.Global(image::kFunction, "negative", 0x80000000u);
    s.far = image.FunctionGlobal("far", 99);
    // T comes out as slot 50, which is the 00000032 in the message that CallThroughAnEmptySlot
    // expects. A global added above would change that number.
    s.T = image.Temp();
    s.T2 = image.Temp();
    // F has to be the first function added, as the global above already calls it number 1. Fill in
    // the record before the loop below, since adding functions can move the records and leave this
    // reference dangling.
    image::FunctionRecord& builtin = image.functions[image.Builtin("F", "callee.qc", 1)];
    builtin.paramCount = 2;
    // A size of 1 prints as arg and a size of 3 as vector. Typed calls also use these sizes to
    // decide how to read each argument.
    builtin.paramSizes = {1, 3};
    const std::vector<Code> code = functions(s);
    // `i + 1` starts at 1, so a withoutEnd of 0 matches no function and each one gets its end
    // statement.
    for (std::size_t i = 0; i < code.size(); ++i)
        image.Function("f" + std::to_string(i + 1), "case.qc", code[i], i + 1 != withoutEnd);
    return image;
}

// Joins the definitions in file order and puts the empty line after each, the last one too, so
// that the cases can leave it out.
std::vector<std::string> Definitions(const std::vector<std::vector<std::string>>& functions) {
    std::vector<std::string> lines;
    for (const std::vector<std::string>& function : functions) {
        lines.insert(lines.end(), function.begin(), function.end());
        lines.push_back("");
    }
    return lines;
}

// `hex` is the slot as eight hexadecimal digits, as the console shows it.
std::string Uninitialized(const char* hex) { return std::string("Error : reading an uninitialized location : ") + hex; }

// One image and its expected output. `functions` is called with the finished slots, and
// `definitions` needs one entry for each function it returns, because the last progress number is
// worked out from their count.
struct TranslationCase {
    const char* name;
    Functions functions;
    std::vector<std::vector<std::string>> definitions;  // of f1, f2, ... without the empty line
    std::vector<std::string> diagnostics = {};
    // Counts from 1, as the names f1 and f2 do; 0 leaves no function without an end.
    std::size_t withoutEnd = 0;
    friend void PrintTo(const TranslationCase& c, std::ostream* os) { *os << c.name; }
};

// A state statement that comes first becomes part of the header, `[2, f2]`; a later one stays in
// the body and shares its line with the statement after it. In the last case f1 has no end, so
// translation goes on through f2's code and `Z = Y;` appears in both functions.
const TranslationCase kTranslations[] = {
    {"CallArgumentsFromBAndCYetSlots4And7Cleared",
     [](const Slots& s) {
         // The stores first leave Y in slot 4 and Z in slot 7. The call takes X and pos from its
         // own operands, yet it empties both slots, so the two reads after it give placeholders
         // and not the old values.
         return std::vector<Code>{{Op(31, s.Y, 4), Op(31, s.Z, 7), Op(53, s.F, s.X, s.pos), Op(31, 4, s.Y), Op(43, 7)}};
     },
     {{"void() f1 = ", "{", "\tF(X, pos);", "\tY = ?/00000004\\?;", "\treturn ?/00000007\\?;", "};"}},
     {Uninitialized("00000004"), Uninitialized("00000007")}},
    {"TypedCallReadsParamSizesUntypedReadsNothing",
     [](const Slots& s) {
         // F has a record with sizes 1 and 3, so the same vector in both argument slots prints as
         // pos_x and then pos. The calls through e.fn, unset and negative have no usable record
         // and print the whole vector. The stores are repeated because each call empties the
         // argument slots.
         return std::vector<Code>{{Op(32, s.pos, 4), Op(32, s.pos, 7), Op(53, s.F), Op(32, s.pos, 4), Op(32, s.pos, 7),
                                   Op(29, s.e, s.fn, s.T), Op(53, s.T), Op(32, s.pos, 4), Op(52, s.unset),
                                   Op(32, s.pos, 4), Op(52, s.negative)}};
     },
     {{"void() f1 = ", "{", "\tF(pos_x, pos);", "\te.fn(pos, pos);", "\tunset(pos);", "\tnegative(pos);", "};"}}},
    {"CallThroughAnEmptySlot",
     [](const Slots& s) { return std::vector<Code>{{Op(51, s.T)}}; },
     {{"void() f1 = ", "{", "\t?/00000032\\?();", "};"}},
     {Uninitialized("00000032")}},
    {"PseudoCalls",
     [](const Slots& s) {
         // Opcodes 92 to 94 differ in their argument count, from none to two, and 95 to 97 do the
         // same for the vector form. The last four statements show that a pseudo-call leaves its
         // result in slot 1 like a call does, but keeps slot 4: X, stored there before it, is
         // still read after it.
         return std::vector<Code>{{Op(92), Op(93, s.X), Op(94, s.X, s.Y), Op(95), Op(96, s.pos), Op(97, s.X, s.Y),
                                   Op(87, s.X, s.Y), Op(31, s.X, 4), Op(92), Op(31, 1, s.Z), Op(31, 4, s.Y)}};
     },
     {{"void() f1 = ", "{", "\t#Random();", "\t#Random(X);", "\t#Random(X, Y);", "\t#VectorRandom();",
       "\t#VectorRandom(pos_x);", "\t#VectorRandom(X, Y);", "\t#SetNextThink(X, Y);", "\tZ = #Random();", "\tY = X;",
       "};"}}},
    {"StateStatementFirstIsTheFrameHeader",
     [](const Slots& s) { return std::vector<Code>{{Op(60, s.frame, s.f2)}, {}}; },
     {{"void() f1 = [2, f2]", "{", "};"}, {"void() f2 = ", "{", "};"}}},
    {"StateStatementLaterStaysInline",
     [](const Slots& s) { return std::vector<Code>{{Op(31, s.X, s.Y), Op(60, s.frame, s.f2), Op(31, s.Y, s.X)}, {}}; },
     {{"void() f1 = ", "{", "\tY = X;", "\t[2, f2]\tX = Y;", "};"}, {"void() f2 = ", "{", "};"}}},
    {"IndexStatements",
     [](const Slots& s) {
         // The fetch prints nothing by itself. It waits in the temporary until the store reads it,
         // which gives `X = arr[1];` for opcode 80 and a whole vector for 81.
         return std::vector<Code>{{Op(80, s.arr, s.K1, s.T), Op(31, s.T, s.X), Op(81, s.vecArr, s.X, s.T2),
                                   Op(32, s.T2, s.pos)}};
     },
     {{"void() f1 = ", "{", "\tX = arr[1];", "\tpos = vecArr[X];", "};"}}},
    {"NoEndStatementRunsIntoTheNextFunction",
     [](const Slots& s) { return std::vector<Code>{{Op(31, s.X, s.Y)}, {Op(31, s.Y, s.Z)}}; },
     {{"void() f1 = ", "{", "\tY = X;", "\tZ = Y;", "};"}, {"void() f2 = ", "{", "\tZ = Y;", "};"}},
     {},
     1},
};

class Translation : public testing::TestWithParam<TranslationCase> {};

TEST_P(Translation, PrintsTheStatements) {
    const TranslationCase& testCase = GetParam();
    RunResult result = RunInProcess(CaseImage(testCase.functions, testCase.withoutEnd));
    ASSERT_EQ(result.exitCode, 0) << result.console;
    // Functions 0 and F precede those of the case, so one definition makes the last number 2.
    const int last = static_cast<int>(testCase.definitions.size()) + 1;
    std::vector<std::string> decompiling = {Progress(0, last)};
    decompiling.insert(decompiling.end(), testCase.diagnostics.begin(), testCase.diagnostics.end());
    decompiling.push_back(Progress(last, last));
    EXPECT_EQ(result.console, CompletedRun(decompiling, {"callee.qc", "case.qc"}));
    EXPECT_EQ(result.files["case.qc"], Lines(Definitions(testCase.definitions)));
}

INSTANTIATE_TEST_SUITE_P(Decompiler, Translation, testing::ValuesIn(kTranslations),
                         testing::PrintToStringParamName());

struct ProgressCase {
    // Includes function 0, so the last number shown is one less: 100 records end at 99.
    std::size_t records;
    std::vector<std::string> lines;
    friend void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.records << " records"; }
};

class ProgressLines : public testing::TestWithParam<ProgressCase> {};

// The records beyond function 0 are empty functions at statement 0, which belong to no file.
TEST_P(ProgressLines, ShowTheFirstEveryHundredthAndTheLastFunction) {
    ImageBuilder image;
    image.statements.push_back({});
    image.functions.resize(GetParam().records);
    RunResult result = RunInProcess(image);
    ASSERT_EQ(result.exitCode, 0) << result.console;
    EXPECT_EQ(result.console, CompletedRun(GetParam().lines, {}));
}

// No records print no line at all, and a single one is both first and last but prints once. With
// 101 records function 100 is a hundredth and the last, again printed once; with 202 the last,
// 201, gets a line of its own after 200.
INSTANTIATE_TEST_SUITE_P(
    Decompiler, ProgressLines,
    testing::Values(ProgressCase{0, {}}, ProgressCase{1, {"    0/0 procedures decompiled"}},
                    ProgressCase{100, {"    0/99 procedures decompiled", "   99/99 procedures decompiled"}},
                    ProgressCase{101, {"    0/100 procedures decompiled", "  100/100 procedures decompiled"}},
                    ProgressCase{202, {"    0/201 procedures decompiled", "  100/201 procedures decompiled",
                                       "  200/201 procedures decompiled", "  201/201 procedures decompiled"}}));

// Numbers of five digits and more fill the column; the count is never padded.
TEST(ProgressLines, NumbersWiderThanTheColumnAreWrittenWhole) {
    constexpr int kLast = 100000;
    ImageBuilder image;
    image.statements.push_back({});
    // One more than the last number, as function 0 has a record too.
    image.functions.resize(kLast + 1);
    std::vector<std::string> lines;
    // The last function is itself a multiple of 100, so the loop reaches its line and none has to
    // be added.
    for (int n = 0; n <= kLast; n += 100) lines.push_back(Progress(n, kLast));
    RunResult result = RunInProcess(image);
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.console, CompletedRun(lines, {}));
    // Progress builds the expected text above, so these two checks spell the padding out without
    // it: one space before the four digits of 9900, none before the six of 100000.
    EXPECT_NE(result.console.find("\n 9900/100000 procedures decompiled\r\n"), std::string::npos);
    EXPECT_NE(result.console.find("\n100000/100000 procedures decompiled\r\n"), std::string::npos);
}

// A case that must stop the run. `messages` are the console lines between the progress line and
// the failure report; `withoutEnd` works as in TranslationCase.
struct FailureCase {
    const char* name;
    Functions functions;
    std::vector<std::string> messages;  // written before the failure report
    const char* kind;
    const char* message;
    std::size_t withoutEnd = 0;
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

const char* const kOutOfBounds = "Variable out of bounds";

// Two kinds of bad number fail differently. A slot past the globals prints a message and then
// breaks, even for an alias that would print no statement. A function number past the records, or
// a negative one, raises a list error without a message. A call through `negative` is accepted by
// itself, as the table above shows; it fails once its result is read as a float and a return type
// has to be recorded.
const FailureCase kFailures[] = {
    {"OperatorOperandPastTheGlobals", [](const Slots& s) { return std::vector<Code>{{Op(6, kFar, s.X, s.T)}}; },
     {kOutOfBounds}, "Exception", "Program Break"},
    {"ResultSlotPastTheGlobals", [](const Slots& s) { return std::vector<Code>{{Op(6, s.X, s.X, kFar)}}; },
     {kOutOfBounds}, "Exception", "Program Break"},
    {"StoreDestinationPastTheGlobals", [](const Slots& s) { return std::vector<Code>{{Op(31, s.X, kFar)}}; },
     {kOutOfBounds}, "Exception", "Program Break"},
    {"AliasSourcePastTheGlobals", [](const Slots&) { return std::vector<Code>{{Op(31, kFar, 4)}}; },
     {kOutOfBounds}, "Exception", "Program Break"},
    {"ArgumentSlotPastTheGlobals", [](const Slots& s) { return std::vector<Code>{{Op(52, s.F, kFar)}}; },
     {kOutOfBounds}, "Exception", "Program Break"},
    {"ReturnValuePastTheGlobals", [](const Slots&) { return std::vector<Code>{{Op(43, kFar)}}; },
     {kOutOfBounds}, "Exception", "Program Break"},
    {"JumpConditionPastTheGlobals", [](const Slots&) { return std::vector<Code>{{Op(50, kFar, 1)}}; },
     {kOutOfBounds}, "Exception", "Program Break"},
    {"FrameSlotPastTheGlobals", [](const Slots& s) { return std::vector<Code>{{Op(60, kFar, s.f2)}, {}}; },
     {kOutOfBounds}, "Exception", "Program Break"},
    {"ThinkFunctionSlotPastTheGlobals", [](const Slots& s) { return std::vector<Code>{{Op(60, s.frame, kFar)}}; },
     {kOutOfBounds}, "Exception", "Program Break"},
    {"ArraySlotPastTheGlobals", [](const Slots& s) { return std::vector<Code>{{Op(80, kFar, s.K1, s.T)}}; },
     {kOutOfBounds}, "Exception", "Program Break"},
    {"TypedCallOfAFunctionPastTheRecords", [](const Slots& s) { return std::vector<Code>{{Op(51, s.far)}}; },
     {}, "EListError", "List index out of bounds"},
    {"ThinkFunctionPastTheRecords", [](const Slots& s) { return std::vector<Code>{{Op(60, s.frame, s.far)}}; },
     {}, "EListError", "List index out of bounds"},
    {"NegativeThinkFunction", [](const Slots& s) { return std::vector<Code>{{Op(60, s.frame, s.negative)}}; },
     {}, "EListError", "List index out of bounds"},
    {"ReturnTypeOfANegativeFunctionNumber",
     [](const Slots& s) { return std::vector<Code>{{Op(51, s.negative), Op(31, 1, s.X)}}; },
     {}, "EListError", "List index out of bounds"},
    {"UnsupportedOpcode69", [](const Slots&) { return std::vector<Code>{{Op(69)}}; }, {}, "Exception", "Program Break"},
    {"UnsupportedOpcode98", [](const Slots&) { return std::vector<Code>{{Op(98)}}; }, {}, "Exception", "Program Break"},
    {"NoEndStatementBeforeTheEndOfTheFile", [](const Slots& s) { return std::vector<Code>{{Op(31, s.X, s.Y)}}; },
     {}, "EReadError", "Stream read error", 1},
};

class TranslationFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(TranslationFailure, StopsTheRunBeforeAnyFileIsWritten) {
    const FailureCase& testCase = GetParam();
    ImageBuilder image = CaseImage(testCase.functions, testCase.withoutEnd);
    image.sectionOrder = {2, 3, 4, 5, 6, 1};  // code without an end runs into the end of the file
    RunResult result = RunInProcess(image);
    EXPECT_EQ(result.exitCode, 1);
    // The cases have one or two functions, so the last number is taken from the image: a single
    // function gives records 0 to 2.
    std::vector<std::string> decompiling = {Progress(0, static_cast<int>(image.functions.size()) - 1)};
    decompiling.insert(decompiling.end(), testCase.messages.begin(), testCase.messages.end());
    EXPECT_EQ(MaskAddress(result.console), FailedRun(decompiling, testCase.kind, testCase.message));
    // Source files are written after all functions are translated, so a stop in any of them leaves
    // none behind.
    EXPECT_TRUE(result.files.empty());
}

INSTANTIATE_TEST_SUITE_P(Decompiler, TranslationFailure, testing::ValuesIn(kFailures),
                         testing::PrintToStringParamName());

// An image with fewer globals than the reserved slots: a call's first argument slot is past them.
TEST(TranslationFailure, ReservedSlotPastTheGlobals) {
    ImageBuilder image;
    // Slots 0 and 1 remain. The call reads its function from slot 0, which is empty and gives the
    // first message, and then its argument from slot 4, which is past the end and gives the
    // second.
    image.globals.resize(2);
    image.Function("f", "case.qc", {Op(52, 0)});
    RunResult result = RunInProcess(image);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(MaskAddress(result.console),
              FailedRun({Progress(0, 1), "Error : reading an uninitialized location : 00000000", kOutOfBounds},
                        "Exception", "Program Break"));
}

// Statements are read where they lie as far as they lie whole in the file; the read of one that
// does not fails, wherever the function's code begins.
struct CodeEdge {
    const char* name;
    // Gets a builder whose section order is already set and returns the finished file, so a case
    // can change the image first or the bytes afterwards.
    std::function<std::vector<std::uint8_t>(ImageBuilder&)> bytes;
    int last;  // the last function number
};

const CodeEdge kCodeEdges[] = {
    {"RunsIntoHalfAStatementAtTheEnd",
     [](ImageBuilder& image) {
         // Without an end statement, translation goes on after the store to whatever bytes follow
         // it.
         image.Function("f", "case.qc", {Op(31, image.ImmediateFloat(1), image.Float("X", 0))}, false);
         std::vector<std::uint8_t> bytes = image.Bytes();
         // A statement takes eight bytes. The next one therefore starts inside the file but has
         // just four bytes there.
         bytes.insert(bytes.end(), {0, 0, 0, 0});
         return bytes;
     },
     1},
    {"BeginsRightAtTheEnd",
     [](ImageBuilder& image) {
         image.Function("f", "case.qc", {});
         // The copy becomes function 2. Function 1 still translates normally, so the failure comes
         // from the start of the second one.
         image.functions.push_back(image.functions.back());
         // The count of statements is the index just past the last one, and the statements end the
         // file, so this code would start exactly at the end.
         image.functions.back().firstStatement = static_cast<std::int32_t>(image.statements.size());
         return image.Bytes();
     },
     2},
    {"BeginsFarPastTheEnd",
     [](ImageBuilder& image) {
         image.Function("f", "case.qc", {});
         // At eight bytes a statement this start lies 17179869176 bytes into the section. Cut to
         // 32 bits that product is -8, so the offset needs wider arithmetic to be seen as past the
         // end.
         image.functions.back().firstStatement = std::numeric_limits<std::int32_t>::max();
         return image.Bytes();
     },
     1},
    {"SectionBeforeTheFileStart",
     [](ImageBuilder& image) {
         image.Function("f", "case.qc", {});
         // With this offset statement 0 would fill bytes -8 to -1, wholly ahead of the file.
         image.headerOverride[2] = -8;  // the statements' offset
         return image.Bytes();
     },
     1},
};

class CodeReads : public testing::TestWithParam<CodeEdge> {};

TEST_P(CodeReads, FailPastTheLastWholeStatement) {
    ImageBuilder image;
    // Set before `bytes` runs, because the layout is fixed when the case calls Bytes().
    image.sectionOrder = {2, 3, 4, 5, 6, 1};  // the statements end the file
    RunResult result = RunInProcess(GetParam().bytes(image));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(MaskAddress(result.console),
              FailedRun({Progress(0, GetParam().last)}, "EReadError", "Stream read error"));
}

// CodeEdge has no PrintTo, so the test names are taken from `name` directly.
INSTANTIATE_TEST_SUITE_P(Decompiler, CodeReads, testing::ValuesIn(kCodeEdges),
                         [](const testing::TestParamInfo<CodeEdge>& info) { return std::string(info.param.name); });

// A run may translate four statements for each statement the file can hold: functions over the
// same code may spend that to the last step, and one step more stops the run there.
TEST(TranslationWork, MaySpendItsAllowanceToTheLastStep) {
    constexpr int kLength = 200;  // statements of the shared code, its end included
    // f, `copies` more records over f's code, and one that begins `skipped` statements later.
    const auto overlapping = [](int copies, int skipped) {
        ImageBuilder image;
        const std::uint16_t k = image.ImmediateFloat(1);
        // The Op is built once and then repeated, so X is defined a single time and all 199 stores
        // share it; the end statement makes 200.
        image.Function("f", "case.qc", Code(kLength - 1, Op(31, k, image.Float("X", 0))));
        // Copied by value, because the insertion below may move the records.
        const image::FunctionRecord f = image.functions.back();
        image.functions.insert(image.functions.end(), static_cast<std::size_t>(copies) + 1, f);
        // The last record starts later in the same code and so takes `kLength - skipped` steps.
        // Changing `skipped` leaves the file size, and with it the allowance, as it was.
        image.functions.back().firstStatement += skipped;
        return image.Bytes();
    };
    const auto allowance = [](const std::vector<std::uint8_t>& bytes) {
        // Eight bytes a statement, rounded down before the multiplication, so a remainder at the
        // end of the file adds nothing.
        return 4 * static_cast<int>(bytes.size() / 8);
    };
    // Each copy adds more work than allowance, so some number of copies leaves the last record
    // between one and kLength - 1 steps short of its whole code.
    int copies = 0;
    int skipped = 0;
    for (;; ++copies) {
        // The shared code is run by f, the copies and the last record, hence copies + 2 times.
        // What exceeds the allowance is what the last record must skip: if 2200 steps met an
        // allowance of 2100, it would start 100 statements in and the total would be exactly 2100.
        skipped = (copies + 2) * kLength - allowance(overlapping(copies, 0));
        // Ends the search if the excess ever jumps over the wanted range; without it the loop
        // would have no other way out.
        ASSERT_LT(skipped, kLength * 2) << "no number of copies lands inside the last record";
        if (skipped >= 1 && skipped < kLength) break;
    }
    const int last = copies + 2;
    RunResult exact = RunInProcess(overlapping(copies, skipped));
    EXPECT_EQ(exact.exitCode, 0) << exact.console;
    // Starting one statement earlier adds a single step to an unchanged allowance, which is enough
    // to stop the run.
    RunResult oneMore = RunInProcess(overlapping(copies, skipped - 1));
    EXPECT_EQ(oneMore.exitCode, 1);
    EXPECT_EQ(MaskAddress(oneMore.console), FailedRun({Progress(0, last)}, "Exception", "Program Break"));
}

// Index statements name their array slots once each, in the order of first use over the run.
using TranslationTables = LoadedImageTest;

TEST_F(TranslationTables, ArraySlotsAreListedOnceInOrderOfFirstUse) {
    Slots used{};
    ImageBuilder image = CaseImage(
        [&used](const Slots& s) {
            // Carries the slot numbers out of CaseImage, which calls this lambda before it
            // returns, so `used` is filled by the time of the final check.
            used = s;
            // vecArr has the higher slot number but is used first, so a list sorted by slot would
            // not pass. The second function uses both again in the opposite order, which must add
            // nothing.
            return std::vector<Code>{{Op(81, s.vecArr, s.K1, s.T), Op(80, s.arr, s.K1, s.T2)},
                                     {Op(80, s.arr, s.X, s.T), Op(81, s.vecArr, s.X, s.T2)}};
        },
        0);
    Load(image);
    // Called directly on the loaded image, so that the table it fills can be inspected afterwards.
    decompiler::DecompileAll();
    EXPECT_EQ(decompiler::arrayGlobals, (std::vector<std::uint16_t>{used.vecArr, used.arr}));
}

// Raw fields of one function record and the definition they must print. They are written into the
// record unchecked, which lets a case use values that no real function would have.
struct SignatureCase {
    const char* name;
    // Parameters take slots from paramStart on, each as many as its size. With sizes 3, 1, 1 from
    // slot 29, the vector covers 29 to 31 and has no name, the next is b at 32, and the last is
    // the unnamed 33. There are eight sizes, so counts of 9 and 12 still print eight parameters.
    // Locals are counted in slots: -5 with 34 of them ends at 28, which holds c.
    std::int32_t firstStatement, paramStart, paramCount, localCount;
    std::array<std::uint8_t, 8> paramSizes;
    std::vector<std::string> definition;
    friend void PrintTo(const SignatureCase& c, std::ostream* os) { *os << c.name; }
};

// A negative first statement is a builtin with the number negated: -5 prints #5. This value gives
// 2147483648, one more than a std::int32_t can hold.
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
// As a parameter start it puts the second parameter past the 32-bit range, and as a local count it
// does the same to the end of the locals, 28 + kMax.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// Slot 28 holds the float c, 32 the float b, 34 to 36 the vector v (35 also named v_y) and
// 37 the float k of value 1; 29 to 31 and 33 have no definition; 38 is the first slot past
// the globals. Statements 0 and 1 are end statements.
const SignatureCase kSignatures[] = {
    {"Builtin", -5, 0, 2, 0, {1, 3}, {"void(arg, vector) f = #5;"}},
    {"BuiltinOfTheSmallestNumber", kMin, 0, 0, 0, {}, {"void() f = #2147483648;"}},
    {"BuiltinWithMoreThanEightParameters", -1, 0, 12, 0, {1, 1, 1, 1, 1, 1, 1, 2},
     {"void(arg, arg, arg, arg, arg, arg, arg, vector) f = #1;"}},
    {"FirstStatementZeroWritesBuiltinParameters", 0, 28, 2, 0, {3, 1}, {"void(vector, arg) f = ", "{", "};"}},
    {"ParametersWithoutNodes", 1, 29, 3, 0, {3, 1, 1}, {"void(vector, float b, arg) f = ", "{", "};"}},
    {"NineParametersReachingPastTheGlobals", 1, 32, 9, 0, {1, 1, 3, 1, 1, 1, 1, 1},
     {"void(float b, arg, vector v, float k, arg, arg, arg, arg) f = ", "{", "};"}},
    {"ParametersFromTheLargestSlot", 1, kMax, 2, 0, {1, 1}, {"void(arg, arg) f = ", "{", "};"}},
    {"HugeLocalCount", 1, 28, 0, kMax, {},
     {"void() f = ", "{", "\tlocal float c;", "\tlocal float b;", "\tlocal vector v;", "};"}},
    {"NegativeParamStart", 1, -5, 0, 34, {}, {"void() f = ", "{", "\tlocal float c;", "};"}},
};

class FunctionSignature : public testing::TestWithParam<SignatureCase> {};

TEST_P(FunctionSignature, PrintsHeaderAndBody) {
    const SignatureCase& testCase = GetParam();
    ImageBuilder image;
    // Assigned before the function is added, so that first statements 0 and 1 both lead to an end
    // at once.
    image.statements = {Op(0), Op(0)};
    image.Float("c", 0);
    // The unnamed slots keep the numbers that the cases rely on; taking one out would move b, v
    // and k.
    image.Temp();
    image.Temp();
    image.Temp();
    image.Float("b", 0);
    image.Temp();
    const std::uint16_t v = image.Vector("v", 0, 0, 0);
    // A second name inside the vector. The expected headers and locals list v alone, so the
    // component must not show up as a variable of its own.
    image.Define(v + 1, image::kFloat, "v_y");
    image.Float("k", 1);
    // No end statement is added, since the first statement set below points the function at one of
    // the two above.
    image::FunctionRecord& f = image.functions[image.Function("f", "case.qc", {}, false)];
    f.firstStatement = testCase.firstStatement;
    f.paramStart = testCase.paramStart;
    f.paramCount = testCase.paramCount;
    f.localCount = testCase.localCount;
    f.paramSizes = testCase.paramSizes;
    RunResult result = RunInProcess(image);
    ASSERT_EQ(result.exitCode, 0) << result.console;
    EXPECT_EQ(result.files["case.qc"], Lines(Definitions({testCase.definition})));
}

INSTANTIATE_TEST_SUITE_P(Decompiler, FunctionSignature, testing::ValuesIn(kSignatures),
                         testing::PrintToStringParamName());

}  // namespace
}  // namespace morlo::test
