// Blocks rebuilt from jumps: the jump patterns that stop the run, and the edge forms that
// print (empty blocks and else-parts, blocks closing together, while and do-while placement).

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "decompiler/console_lines.h"
#include "support/image_builder.h"
#include "support/run_capture.h"

namespace morlo::test {
namespace {

using Code = std::vector<image::Statement>;

// The slots BlockImage defines, in the order the builder hands them out.
constexpr std::uint16_t Q = 28, X = 29, Y = 30, K1 = 31, K10 = 32, T = 33;

// Function 1, "f" in case.qc, runs `code` and an end statement.
ImageBuilder BlockImage(const Code& code) {
    // The constants above hold only while these calls keep their order. Slots are handed out from
    // 28 up, so a global added ahead of Q would make the Ops in both tables name other slots.
    ImageBuilder image;
    image.Float("Q", 0);
    image.Float("X", 0);
    image.Float("Y", 0);
    image.ImmediateFloat(1);
    image.ImmediateFloat(10);
    image.Temp();
    // The end statement lands right after `code`, so a jump may target it: with two statements in
    // `code`, a block opened at statement 0 with distance 2 closes there.
    image.Function("f", "case.qc", code);
    return image;
}

Code Repeated(int times, image::Statement statement) { return Code(static_cast<std::size_t>(times), statement); }

// One run that must stop, with the kind and message of its report. PrintToStringParamName builds
// the test name from what PrintTo writes, so `name` must be unique in its table and consist of
// letters, digits and underscores.
struct BlockFailure {
    const char* name;
    Code code;
    const char* kind;
    const char* message;
    friend void PrintTo(const BlockFailure& c, std::ostream* os) { *os << c.name; }
};

const char* const kBreak = "Exception";
const char* const kBreakMessage = "Program Break";

// Distances count from the jump's own statement. In the first case the block opens at statement 1,
// while the jump at 3 goes back to 0, ahead of that opening. The inner block of
// InnerBlockEndingPastTheOuterOne ends at 1 + 3 = 4, past the outer end at 2. In
// DoWhileTargetPastEveryNode the store into slot 4 leaves no node, so nothing stands at or past
// the target, statement 1.
const BlockFailure kFailures[] = {
    {"DoWhileStartingBeforeTheInnermostOpening",
     {Op(31, K1, X), Op(50, Q, 3), Op(22, X, K10, T), Op(49, T, Distance(-3))}, kBreak, kBreakMessage},
    {"ForwardJumpInsideABlock", {Op(50, Q, 3), Op(61, 1), Op(31, K1, X)}, kBreak, kBreakMessage},
    {"ForwardJumpWithNoBlockOpen", {Op(61, 1), Op(31, K1, X)}, kBreak, kBreakMessage},
    {"JumpOfDistanceZeroAtTheBlockEnd", {Op(50, Q, 2), Op(61, 0)}, kBreak, kBreakMessage},
    {"BackwardJumpWithNoBlockOpen", {Op(31, K1, X), Op(61, Distance(-1))}, kBreak, kBreakMessage},
    {"EndStatementInsideABlock", {Op(50, Q, 5)}, kBreak, kBreakMessage},
    {"BlockOfDistanceZeroNeverCloses", {Op(50, Q, 0)}, kBreak, kBreakMessage},
    {"IfNotDistanceOf32768IsFarAhead", {Op(50, Q, 32768), Op(31, K1, X)}, kBreak, kBreakMessage},
    {"InnerBlockEndingPastTheOuterOne", {Op(50, Q, 2), Op(50, X, 3), Op(31, K1, Y), Op(31, K1, Y)}, kBreak,
     kBreakMessage},
    {"MoreThan1023OpenBlocks", Repeated(1024, Op(50, Q, 2000)), kBreak, kBreakMessage},
    {"DoWhileInAnEmptyList", {Op(49, Q, Distance(-1))}, "EListError", "List index out of bounds"},
    {"DoWhileTargetPastEveryNode", {Op(31, K1, X), Op(31, K1, 4), Op(49, Q, Distance(-1))}, "EListError",
     "List index out of bounds"},
};

class BlockStackFailure : public testing::TestWithParam<BlockFailure> {};

TEST_P(BlockStackFailure, StopsTheRun) {
    RunResult result = RunInProcess(BlockImage(GetParam().code));
    EXPECT_EQ(result.exitCode, 1);
    // Function 1's progress line is printed after its translation, so a run stopped inside it
    // shows the line of function 0 alone. The report holds an address, which is masked before
    // comparing.
    EXPECT_EQ(MaskAddress(result.console), FailedRun({Progress(0, 1)}, GetParam().kind, GetParam().message));
    EXPECT_TRUE(result.files.empty());
}

INSTANTIATE_TEST_SUITE_P(Decompiler, BlockStackFailure, testing::ValuesIn(kFailures),
                         testing::PrintToStringParamName());

struct BlockEdge {
    const char* name;
    Code code;
    std::vector<std::string> statementLines;
    friend void PrintTo(const BlockEdge& c, std::ostream* os) { *os << c.name; }
};

// In the while case the block opened at 0 ends at 2, and the forward jump at 1, its last
// statement, starts an else-part that ends at 4. The jump at 3 then goes back to 0, which turns
// the opening into a while. In TwoBlocksClosingAtOneStatement both ends fall on statement 3, as 0
// + 3 and 1 + 2.
const BlockEdge kEdges[] = {
    {"BlockOfDistanceOneIsEmpty", {Op(50, Q, 1)}, {"\tif (Q)", "\t{", "\t}"}},
    {"JumpIfTrueNegatesTheCondition", {Op(49, Q, 2), Op(31, K1, X)}, {"\tif (!Q)", "\t{", "\t\tX = 1;", "\t}"}},
    {"ElseJumpOfDistanceOneGivesAnEmptyElsePart",
     {Op(50, Q, 2), Op(61, 1)},
     {"\tif (Q)", "\t{", "\t}", "\telse", "\t{", "\t}"}},
    {"TwoBlocksClosingAtOneStatement",
     {Op(50, Q, 3), Op(50, X, 2), Op(31, K1, Y)},
     {"\tif (Q)", "\t{", "\t\tif (X)", "\t\t{", "\t\t\tY = 1;", "\t\t}", "\t}"}},
    {"BackwardJumpInAnElsePartMakesTheOpeningAWhile",
     {Op(50, Q, 2), Op(61, 3), Op(31, K1, X), Op(61, Distance(-3))},
     {"\twhile (Q)", "\t{", "\t}", "\telse", "\t{", "\t\tX = 1;", "\t}"}},
    {"DoWhileWhosePendingConditionIsItsOnlyNode",
     {Op(22, X, K10, T), Op(49, T, Distance(-1))},
     {"\tdo", "\t{", "\t} while (X < 10);"}},
    {"DoWhileInsideABlock",
     {Op(50, Q, 4), Op(31, K1, X), Op(22, X, K10, T), Op(49, T, Distance(-2))},
     {"\tif (Q)", "\t{", "\t\tdo", "\t\t{", "\t\t\tX = 1;", "\t\t} while (X < 10);", "\t}"}},
    // The loop may begin where the innermost block begins; its opening then goes before the block's.
    {"DoWhileStartingAtTheInnermostOpening",
     {Op(50, Q, 3), Op(31, K1, X), Op(49, Q, Distance(-2))},
     {"\tdo", "\t{", "\t\tif (Q)", "\t\t{", "\t\t\tX = 1;", "\t\t} while (Q);", "\t}"}},
};

class BlockStackEdge : public testing::TestWithParam<BlockEdge> {};

TEST_P(BlockStackEdge, PrintsTheBlocks) {
    RunResult result = RunInProcess(BlockImage(GetParam().code));
    ASSERT_EQ(result.exitCode, 0) << MaskAddress(result.console);
    EXPECT_EQ(result.console, CompletedRun({Progress(0, 1), Progress(1, 1)}, {"case.qc"}));
    std::vector<std::string> lines = {"void() f = ", "{"};
    lines.insert(lines.end(), GetParam().statementLines.begin(), GetParam().statementLines.end());
    lines.insert(lines.end(), {"};", ""});
    EXPECT_EQ(result.files["case.qc"], Lines(lines));
}

INSTANTIATE_TEST_SUITE_P(Decompiler, BlockStackEdge, testing::ValuesIn(kEdges), testing::PrintToStringParamName());

// Jump-if-false distances are unsigned: 32768 closes the block 32768 statements on.
TEST(BlockStackEdge, IfNotDistanceOf32768ClosesThatFarAhead) {
    // The opening is statement 0 and the stores fill 1 to 32767, so the end statement is number
    // 32768, exactly the target. Read as a signed 16-bit number the distance would be -32768, a
    // jump backwards.
    Code code = {Op(50, Q, 32768)};
    const Code body = Repeated(32767, Op(31, K1, X));
    code.insert(code.end(), body.begin(), body.end());
    RunResult result = RunInProcess(BlockImage(code));
    ASSERT_EQ(result.exitCode, 0) << MaskAddress(result.console);
    std::vector<std::string> lines = {"void() f = ", "{", "\tif (Q)", "\t{"};
    lines.insert(lines.end(), 32767, "\t\tX = 1;");
    lines.insert(lines.end(), {"\t}", "};", ""});
    EXPECT_EQ(result.files["case.qc"], Lines(lines));
}

// 1023 blocks may be open at once; here they all close after the last opening.
TEST(BlockStackEdge, HoldsUpTo1023OpenBlocks) {
    Code code;
    // Each distance shrinks by one as the statement number grows, so the targets agree: 0 + 1023,
    // 1 + 1022 and so on to 1022 + 1, which is the end statement.
    for (int k = 0; k < 1023; ++k) code.push_back(Op(50, Q, static_cast<std::uint16_t>(1023 - k)));
    RunResult result = RunInProcess(BlockImage(code));
    EXPECT_EQ(result.exitCode, 0) << MaskAddress(result.console);
    EXPECT_EQ(result.console, CompletedRun({Progress(0, 1), Progress(1, 1)}, {"case.qc"}));
}

}  // namespace
}  // namespace morlo::test
