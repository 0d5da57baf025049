// Control flow from jumps: the graph, its dominators and loops, and the statements written from
// shapes no if, while or do-while of qcc's explains.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "program/file_source.h"
#include "recovery/control_flow.h"
#include "recovery/source_set.h"

namespace morlo::recovery {
namespace {

// Each statement below is an opcode and up to three operands. A goto has its distance in the first
// operand, the conditional jumps, the switch and the case have it in the second, and a case range
// in the third. A distance counts from the jump's own index, so a goto at 2 with By(2) lands on 4.
constexpr std::uint32_t kDone = 0, kStore = 31, kIf = 49, kIfNot = 50, kGoto = 61;
constexpr std::uint32_t kSwitch = 98, kCase = 103, kCaseRange = 104;  // Hexen II's

program::Program Code(std::vector<program::Instruction> statements) {
    program::Program p;
    p.statements = std::move(statements);
    return p;
}

// A jump's distance as the 16-bit operand holds it.
std::uint32_t By(int distance) { return static_cast<std::uint16_t>(distance); }

TEST(ControlFlow, AnIfElseSplitsAtItsJumpsAndMeetsAfter) {
    // The test at 0 jumps to 0 + 3 = 3 when it fails, and the goto at 2 jumps over the other arm
    // to 2 + 2 = 4.
    const program::Program p = Code({{kIfNot, 1, By(3)}, {kStore, 1, 2}, {kGoto, By(2)}, {kStore, 2, 1}, {kDone}});
    // The range is half open: statements 0 to 4 belong to the function, and 5 is the first index
    // past it.
    const ControlFlow flow(p, 0, 5);
    // The blocks are {0}, {1, 2}, {3} and {4}. A block ends after a jump and a new one starts at a
    // jump's target. The count is asserted because the checks below make no sense on another
    // split.
    ASSERT_EQ(flow.blocks().size(), 4u);
    // BlockOf takes a statement's index and gives its block's, the kind of number Dominates
    // expects. Target, further down, takes and gives statement indices, so the two must not be
    // mixed.
    const std::uint32_t test = flow.BlockOf(0), then = flow.BlockOf(1), otherwise = flow.BlockOf(3), end = flow.BlockOf(4);
    EXPECT_TRUE(flow.Dominates(test, otherwise));
    // Control reaches the second arm straight from the test, so the first arm is not on every path
    // to it. Likewise a run through the second arm ends without passing the first, which is why
    // that one does not post-dominate the test.
    EXPECT_FALSE(flow.Dominates(then, otherwise));
    EXPECT_TRUE(flow.PostDominates(end, test));
    EXPECT_FALSE(flow.PostDominates(then, test));
    EXPECT_EQ(flow.Target(2), 4u);
    EXPECT_TRUE(flow.loops().empty());
}

TEST(ControlFlow, LoopsComeOuterFirstWithTheirNesting) {
    // do { while (a) b = a; } while (b);
    const program::Program p =
        Code({{kIfNot, 1, By(3)}, {kStore, 1, 2}, {kGoto, By(-2)}, {kIf, 2, By(-3)}, {kDone}});
    // Both backward jumps land on statement 0, the goto from 2 - 2 and the conditional from 3 - 3.
    // The two loops therefore share a head, and only their latches, the statements that jump back,
    // tell them apart.
    const ControlFlow flow(p, 0, 5);
    ASSERT_EQ(flow.loops().size(), 2u);
    // Of two loops on one head, the one whose latch comes later holds the other, so latch 3 comes
    // first and latch 2 is nested in it.
    EXPECT_EQ(flow.loops()[0].latch, 3u);
    EXPECT_EQ(flow.loops()[1].latch, 2u);
    // A parent is an index into loops(), not a statement. The outermost loop has none and holds
    // kNoStatement instead.
    EXPECT_EQ(flow.loops()[1].parent, 0u);
    EXPECT_EQ(flow.loops()[0].parent, kNoStatement);
}

TEST(ControlFlow, AJumpBackIntoACycleEnteredTwiceClosesNoLoop) {
    // Both 1 and 2 are entered from 0, so neither dominates the jump back at 3.
    const program::Program p = Code({{kIfNot, 1, By(2)}, {kStore, 1, 2}, {kStore, 2, 1}, {kIf, 1, By(-2)}, {kDone}});
    // The jump at 3 goes back to 1, but the path 0, 2, 3 gets there without passing 1. A loop's
    // head has to dominate its latch, so the cycle 1, 2, 3 is not listed.
    EXPECT_TRUE(ControlFlow(p, 0, 5).loops().empty());
}

TEST(ControlFlow, AJumpOutOfTheFunctionIsListedAndGoesNowhere) {
    // The targets are 0 + 100 = 100 and 1 - 5 = -4, one past each end of the range 0 to 2.
    const program::Program p = Code({{kGoto, By(100)}, {kIfNot, 1, By(-5)}, {kDone}});
    const ControlFlow flow(p, 0, 3);
    // The jump at 1 is listed even though nothing reaches it: stray jumps are gathered from the
    // whole range, not just from the reached blocks.
    EXPECT_EQ(flow.strayJumps(), (std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ(flow.Target(0), kNoStatement);
    // A stray goto gives its block no successor, and it does not fall through either, so the code
    // after it is cut off from the entry.
    EXPECT_FALSE(flow.Reachable(flow.BlockOf(1)));
}

TEST(ControlFlow, OneBlockDominatesItselfAndLoopsOnlyWhereItJumpsBackToItsStart) {
    // Analysed in one object, as a run analyses every function.
    ControlFlow flow;
    // The program is a temporary that is gone when this statement ends, so the queries below have
    // to be answered from what flow itself holds.
    flow.Analyze(Code({{kStore, 1, 2}, {kStore, 2, 1}, {kDone}}), 0, 3);
    ASSERT_EQ(flow.blocks().size(), 1u);
    EXPECT_TRUE(flow.Dominates(0, 0));
    EXPECT_TRUE(flow.PostDominates(0, 0));
    // Entering the function does not count as an entry to its first block. Only edges from reached
    // blocks do, so straight code has 0 here and the block that jumps back to itself has 1.
    EXPECT_EQ(flow.ReachedEntries(0), 0u);
    EXPECT_TRUE(flow.loops().empty());

    // The second analysis must replace everything the first left in the object. Here the jump at 1
    // goes back to 1 - 1 = 0, the start of the only block, which makes that block both head and
    // latch.
    flow.Analyze(Code({{kStore, 1, 2}, {kIf, 1, By(-1)}}), 0, 2);
    ASSERT_EQ(flow.blocks().size(), 1u);
    EXPECT_TRUE(flow.Dominates(0, 0));
    EXPECT_FALSE(flow.PostDominates(0, 0));  // the end is never reached
    EXPECT_EQ(flow.ReachedEntries(0), 1u);
    ASSERT_EQ(flow.loops().size(), 1u);
    EXPECT_EQ(flow.loops()[0].latch, 1u);
}

TEST(ControlFlow, CyclesAndAJumpToEveryStatementEndWithEveryLoopFound) {
    // The farthest jump back is 19999 statements, which still fits the signed 16-bit distance. A
    // count above 32768 would not.
    constexpr std::uint32_t kCount = 20000;
    std::vector<program::Instruction> code;
    for (std::uint32_t i = 0; i < kCount; ++i) code.push_back({kIf, 1, By(-static_cast<int>(i))});  // each back to 0
    // Distance 0 makes this jump its own target, so it is a loop of one statement and the DONE
    // after it is never reached.
    code.push_back({kGoto, 0});  // a jump to itself
    code.push_back({kDone});
    const program::Program p = Code(code);
    const ControlFlow flow(p, 0, kCount + 2);
    // Every conditional jump closes a loop of its own on statement 0, though all share that head,
    // and the goto to itself adds one more: 20000 + 1.
    EXPECT_EQ(flow.loops().size(), kCount + 1);
}

// Loads the image anew at each call, so a test may overwrite statements in its own copy without
// changing what another test sees.
program::Program Sample() {
    return program::LoadProgram(
        program::FileSource((std::filesystem::path(MORLO32_SOURCE_DIR) / "examples/sample/progs.dat").string()));
}

// Gives the index into the whole program's statements, to which tests add an offset within the
// function. A missing name is recorded as a failure but does not stop the test, which then goes on
// with index 0.
std::size_t FirstStatementOf(const program::Program& p, std::string_view name) {
    for (const auto& f : p.functions)
        if (p.String(f.nameOffset) == name) return static_cast<std::size_t>(f.firstStatement);
    ADD_FAILURE() << "no function " << name;
    return 0;
}

// Joins the files so that a test can look for text without knowing which file its function is
// written to. The expected text must be particular enough not to match in another function.
std::string AllText(const SourceSet& set) {
    std::string text;
    for (const auto& file : set.files) text += file.text;
    return text;
}

TEST(DecompileProgram, AJumpToAReturnIsThatReturn) {
    program::Program p = Sample();
    // max's `if` turned into a plain jump over the first return.
    const std::size_t max = FirstStatementOf(p, "max");
    // The jump at offset 1 lands on offset 3, `return b;`. The comparison before it now feeds
    // nothing and is left as a bare expression.
    p.statements[max + 1] = {kGoto, By(2)};
    const SourceSet set = DecompileProgram(p);
    // The return reached by the jump is written twice, once in place of the jump and once where it
    // stands. The `return a;` between them is written too, although nothing reaches it.
    EXPECT_NE(AllText(set).find("\ta > b;\n\treturn b;\n\treturn a;\n\treturn b;\n"), std::string::npos) << AllText(set);
    EXPECT_EQ(set.gotos, 0u);
}

TEST(DecompileProgram, ALoopBackToBeforeItsConditionTestsInsideAnEndlessLoop) {
    program::Program p = Sample();
    // factorial's jump back moved up by one, onto `result = 1;`, which then runs every round.
    const std::size_t factorial = FirstStatementOf(p, "factorial");
    // The jump at offset 7 now lands on 0 instead of 1. With an assignment ahead of the test, the
    // condition no longer stands at the loop's head and cannot be written in the `while` itself.
    p.statements[factorial + 7].a = By(-7);
    const std::string text = AllText(DecompileProgram(p));
    EXPECT_NE(text.find("\tlocal float result;\n\twhile (1)\n\t{\n\t\tresult = 1;\n\t\tif (!(n > 1))\n\t\t{\n\t\t\tbreak;\n"), std::string::npos)
        << text;
}

// fteqcc writes the jump back of `do ... while (1)` as the goto of `while (1)`: one on a
// constant that is never 0 is read as that goto, one on a variable as a do-while.
TEST(DecompileProgram, AJumpBackOnAConstantThatIsNever0IsAnEndlessLoop) {
    const program::Program sample = Sample();
    const std::size_t factorial = FirstStatementOf(sample, "factorial");
    // Both slots are read from the untouched code: the constant 1 is what the first statement
    // stores in `result`, and `n` is the left side of the comparison after it.
    const std::uint32_t one = sample.statements[factorial].a, n = sample.statements[factorial + 1].a;
    const struct {
        std::uint32_t tested;
        const char* text;
    } cases[] = {
        {one, "\twhile (n > 1)\n\t{\n\t\tresult = result * n;\n\t\tn = n - 1;\n\t}\n\treturn result;\n"},
        {n, "\tdo\n\t{\n\t\tif (!(n > 1))\n"},
    };
    for (const auto& c : cases) {
        program::Program p = sample;
        // Both cases jump from offset 7 to offset 1, the comparison. Only the tested slot differs,
        // so the different text can come from nothing else.
        p.statements[factorial + 7] = {kIf, c.tested, By(-6)};
        const std::string text = AllText(DecompileProgram(p));
        EXPECT_NE(text.find(c.text), std::string::npos) << text;
    }
}

TEST(DecompileProgram, AJumpBackToStraightCodeThatEndsTheFunctionRepeatsIt) {
    program::Program p = Sample();
    // factorial's loop body ends in `return result;`, and its last return jumps back to that body.
    const std::size_t factorial = FirstStatementOf(p, "factorial");
    // Taken from the final return before the lines below overwrite it.
    const std::uint32_t result = p.statements[factorial + 8].a;
    // Opcode 43 is a return of its first operand. It takes the place of the jump back, so the body
    // now leaves the function when it ends.
    p.statements[factorial + 7] = {43, result};
    // The jump goes from 8 to 8 - 5 = 3, the multiplication. Statements 3 to 7 run straight to a
    // return, so they can be copied to where the jump stands, and no label is needed.
    p.statements[factorial + 8] = {kGoto, By(-5)};
    const SourceSet set = DecompileProgram(p);
    EXPECT_NE(AllText(set).find("\t\tn = n - 1;\n\t\treturn result;\n\t}\n\tresult = result * n;\n\tn = n - 1;\n\treturn result;\n"),
              std::string::npos)
        << AllText(set);
    EXPECT_EQ(set.gotos, 0u);
}

TEST(DecompileProgram, AnElsePlacedAfterTheCodeItRejoinsIsThatIfsElse) {
    program::Program p = Sample();
    // clamp as `if (x < lo) { if (x > hi) r = lo; else r = hi; } return r;`, the inner else
    // placed after the return it jumps back to.
    const std::size_t clamp = FirstStatementOf(p, "clamp");
    // Returns a copy. The statements picked out through it are written back over the same ten
    // places, so a reference would see values already replaced.
    const auto at = [&](int k) { return p.statements[clamp + k]; };
    const auto below = at(0), above = at(4), toLo = at(2), toHi = at(6), toX = at(8), back = at(9);
    // The first test jumps from 1 to 5, the return. The inner one jumps from 3 to 6, its else,
    // whose goto at 7 comes back to 5. The last two statements are reached by nothing and only
    // keep the length at ten, so that no other function moves.
    const program::Instruction code[] = {below, {kIfNot, below.c, By(4)}, above, {kIfNot, above.c, By(3)}, toLo,
                                         back,  toHi, {kGoto, By(-2)}, toX, back};
    for (int k = 0; k < 10; ++k) p.statements[clamp + k] = code[k];
    const SourceSet set = DecompileProgram(p);
    // The two filler statements still show up after the return as `r = x;`, because code that
    // nothing reaches is written rather than dropped.
    EXPECT_NE(AllText(set).find("\t\tif (x > hi)\n\t\t{\n\t\t\tr = lo;\n\t\t}\n\t\telse\n\t\t{\n\t\t\tr = hi;\n\t\t}\n\t}\n"
                                "\treturn r;\n\tr = x;\n"),
              std::string::npos)
        << AllText(set);
    EXPECT_EQ(set.gotos, 0u);
}

TEST(DecompileProgram, AThenPlacedAfterAReturnAndJumpingBackIsThatIfsBody) {
    program::Program p = Sample();
    const std::size_t clamp = FirstStatementOf(p, "clamp");
    const auto at = [&](int k) { return p.statements[clamp + k]; };
    const auto below = at(0), toLo = at(2), toX = at(8), back = at(9);
    // The test jumps from 1 to 4 when `x < lo` is false, and the goto at 5 returns to 2, where the
    // code goes on. The jumped-to part is thus the body of an `if` with the condition negated.
    // Statements 6 to 9 are filler.
    const program::Instruction code[] = {below, {kIfNot, below.c, By(3)}, toX, back, toLo, {kGoto, By(-3)},
                                         toX,   back, toX, back};
    for (int k = 0; k < 10; ++k) p.statements[clamp + k] = code[k];
    const SourceSet set = DecompileProgram(p);
    EXPECT_NE(AllText(set).find("\tif (!(x < lo))\n\t{\n\t\tr = lo;\n\t}\n\tr = x;\n\treturn r;\n\tr = x;\n"),
              std::string::npos)
        << AllText(set);
    EXPECT_EQ(set.gotos, 0u);
}

TEST(DecompileProgram, ATestThatEntersTheBodyAndOneThatLeavesItAreAnOr) {
    program::Program p = Sample();
    const std::size_t max = FirstStatementOf(p, "max");
    const std::uint32_t a = p.statements[max].a, b = p.statements[max].b;
    // if (a || b) return a; return b;  and the same with a third test that enters the body.
    for (const bool third : {false, true}) {
        // Statement 0 enters the body at 2 when `a` holds. Statement 1 leaves for 3 when `b` does
        // not hold, and otherwise falls into the body.
        std::vector<program::Instruction> code = {{kIf, a, By(2)}, {kIfNot, b, By(2)}, {43, a}, {43, b}};
        if (third) {
            // The insertion puts one more statement between this jump and the body, so its
            // distance grows from 2 to 3. The last test moves together with its target and keeps
            // its distance.
            code[0].b = By(3);
            code.insert(code.begin() + 1, {kIf, b, By(2)});
        }
        // Each round edits a fresh copy, because the longer code shifts the functions behind it.
        program::Program changed = p;
        changed.statements.erase(changed.statements.begin() + static_cast<std::ptrdiff_t>(max),
                                 changed.statements.begin() + static_cast<std::ptrdiff_t>(max + 4));
        changed.statements.insert(changed.statements.begin() + static_cast<std::ptrdiff_t>(max), code.begin(), code.end());
        // With three tests the code is five statements in place of four, so functions that start
        // after max move by one. max itself keeps its start, hence the strict comparison.
        for (auto& f : changed.functions)
            if (f.firstStatement > static_cast<std::int32_t>(max)) f.firstStatement += third ? 1 : 0;
        const std::string expected = third ? "\tif (a || b || b)\n\t{\n\t\treturn a;\n\t}\n\treturn b;\n"
                                           : "\tif (a || b)\n\t{\n\t\treturn a;\n\t}\n\treturn b;\n";
        const std::string text = AllText(DecompileProgram(changed));
        EXPECT_NE(text.find(expected), std::string::npos) << text;
    }
}

TEST(DecompileProgram, AnElsePlacedOutOfLineThatJumpsBackIntoTheCodeAfterItsIfIsItsElse) {
    program::Program p = Sample();
    // if (x < lo) { if (x > hi) r = lo; else r = hi; r = x; } return r;  the inner else placed
    // after the return, jumping back to `r = x;`.
    const std::size_t clamp = FirstStatementOf(p, "clamp");
    const auto at = [&](int k) { return p.statements[clamp + k]; };
    const auto below = at(0), above = at(4), toLo = at(2), toHi = at(6), toX = at(8), back = at(9);
    // The inner test jumps from 3 to 8, the else, whose goto at 9 comes back to 5, `r = x;`. That
    // is still inside the outer `if`, which ends at 6, so the assignment has to stay within the
    // outer braces.
    const program::Instruction code[] = {below, {kIfNot, below.c, By(5)}, above, {kIfNot, above.c, By(5)}, toLo,
                                         toX,   back, back, toHi, {kGoto, By(-4)}};
    for (int k = 0; k < 10; ++k) p.statements[clamp + k] = code[k];
    const SourceSet set = DecompileProgram(p);
    EXPECT_NE(AllText(set).find("\t\tif (x > hi)\n\t\t{\n\t\t\tr = lo;\n\t\t}\n\t\telse\n\t\t{\n\t\t\tr = hi;\n\t\t}\n"
                                "\t\tr = x;\n\t}\n\treturn r;\n"),
              std::string::npos)
        << AllText(set);
    EXPECT_EQ(set.gotos, 0u);
}

TEST(DecompileProgram, AJumpIntoALoopPastItsTestIsAGotoToALabel) {
    program::Program p = Sample();
    const std::size_t factorial = FirstStatementOf(p, "factorial");
    // The jump lands on offset 3, the multiplication, past the comparison at 1 and its test at 2.
    // The loop now has two entries, and no `while` can say that.
    p.statements[factorial] = {kGoto, By(3)};
    const SourceSet set = DecompileProgram(p);
    const std::string text = AllText(set);
    // One goto is the jump into the body, the other the loop's own jump back. The labels carry the
    // offsets of their targets from the function's start, 3 and 1.
    EXPECT_EQ(set.gotos, 2u);
    EXPECT_NE(text.find("\tgoto label_3;\n\t:label_1\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\t\t:label_3\n\t\tresult = result * n;\n"), std::string::npos) << text;
    EXPECT_NE(text.find("goto label_1;\n"), std::string::npos) << text;
}

TEST(DecompileProgram, AJumpOutOfItsFunctionIsAWarningNamingItAndAReturn) {
    program::Program p = Sample();
    const std::size_t max = FirstStatementOf(p, "max");
    // 0x7000 stays below 0x8000, so it reads as a forward distance of 28672, far past the end of
    // max.
    p.statements[max + 1].b = By(0x7000);
    const SourceSet set = DecompileProgram(p);
    // Asserted, not expected, because the next check reads the first warning.
    ASSERT_EQ(set.warnings.size(), 1u);
    EXPECT_NE(set.warnings[0].find("function max"), std::string::npos) << set.warnings[0];
    EXPECT_NE(AllText(set).find("if (!(a > b))\n\t{\n\t\treturn;\n"), std::string::npos) << AllText(set);
}


// The sample with clamp's statements before its DONE replaced by `code`.
program::Program WithClampBody(program::Program p, const std::vector<program::Instruction>& code) {
    const auto clamp = static_cast<std::ptrdiff_t>(FirstStatementOf(p, "clamp"));
    // The DONE behind these ten statements stays, so the function ends properly whatever code is
    // put in.
    constexpr std::ptrdiff_t kLength = 10;
    p.statements.erase(p.statements.begin() + clamp, p.statements.begin() + clamp + kLength);
    p.statements.insert(p.statements.begin() + clamp, code.begin(), code.end());
    // Negative when the new code is shorter: seven statements give 7 - 10 = -3. Both sizes are
    // cast to signed first, since an unsigned difference would wrap.
    const auto moved = static_cast<std::int32_t>(code.size()) - static_cast<std::int32_t>(kLength);
    for (auto& f : p.functions)
        if (f.firstStatement > clamp) f.firstStatement += moved;
    return p;
}

// Shapes that compilers other than qcc give their jumps, each written without a goto.
TEST(DecompileProgram, JumpsThreadedOrPlacedOutOfLineAreStructuredStatements) {
    const program::Program p = Sample();
    const std::size_t clamp = FirstStatementOf(p, "clamp");
    const auto at = [&](int k) { return p.statements[clamp + k]; };
    const auto below = at(0), above = at(4), toLo = at(2), toHi = at(6), toX = at(8), back = at(9);
    // Shapes with tests of their own need slot numbers, not whole statements. The third operand of
    // a comparison is the slot its result goes to, which the conditional jump after it tests.
    const std::uint32_t x = below.a, lo = below.b, isBelow = below.c, isAbove = above.c;
    constexpr std::uint32_t kEqualFloat = 10;
    struct Shape {
        const char* name;
        std::vector<program::Instruction> code;  // each jump's distance is its target less its own index
        const char* text;
    };
    // Indices count from the start of the shape's code. In the first one the test at 1 jumps to 5,
    // the else, whose goto at 6 goes back to 3, where both arms meet. Jumps are relative, so none
    // depends on where clamp lies in the program. The expected text is often only a part of the
    // function, the part where a wrong structure would show.
    const Shape shapes[] = {
        {"an else after the then's own return, jumping back into it",
         {below, {kIfNot, isBelow, By(5 - 1)}, toLo, toX, back, toHi, {kGoto, By(3 - 6)}},
         "\tif (x < lo)\n\t{\n\t\tr = lo;\n\t}\n\telse\n\t{\n\t\tr = hi;\n\t}\n\tr = x;\n\treturn r;\n"},
        {"a test jumping past the then's end to where the if goes on",
         {below, {kIfNot, isBelow, By(7 - 1)}, toLo, above, {kIfNot, isAbove, By(8 - 4)}, toHi, {kGoto, By(8 - 6)}, toLo,
          toX, back},
         "\tif (x < lo)\n\t{\n\t\tr = lo;\n\t\tif (x > hi)\n\t\t{\n\t\t\tr = hi;\n\t\t}\n\t}\n\telse\n"},
        {"a then's jump threaded past the end of the then around",
         {below, {kIfNot, isBelow, By(8 - 1)}, above, {kIfNot, isAbove, By(6 - 3)}, toHi, {kGoto, By(9 - 5)}, toLo,
          {kGoto, By(9 - 7)}, toX, toX, back},
         "\t\tif (x > hi)\n\t\t{\n\t\t\tr = hi;\n\t\t}\n\t\telse\n\t\t{\n\t\t\tr = lo;\n\t\t}\n\t}\n\telse\n"},
        {"a jump nothing reaches after a then that returns",
         {below, {kIfNot, isBelow, By(9 - 1)}, above, {kIfNot, isAbove, By(6 - 3)}, back, {kGoto, By(9 - 5)}, toHi, toLo,
          {kGoto, By(10 - 8)}, toX, back},
         "\t\tif (x > hi)\n\t\t{\n\t\t\treturn r;\n\t\t}\n\t\telse\n\t\t{\n\t\t\tr = hi;\n\t\t\tr = lo;\n\t\t}\n"},
        {"an else after a while's jump back, which the while's test jumps past",
         {below, {kIfNot, isBelow, By(9 - 1)}, above, {kIfNot, isAbove, By(7 - 3)}, toHi, toX, {kGoto, By(0 - 6)}, toLo,
          {kGoto, By(5 - 8)}, back},
         "\twhile (x < lo)\n\t{\n\t\tif (x > hi)\n\t\t{\n\t\t\tr = hi;\n\t\t}\n\t\telse\n\t\t{\n\t\t\tr = lo;\n"
         "\t\t}\n\t\tr = x;\n\t}\n\treturn r;\n"},
        {"an else placed out of line that ends in a jump to a return",
         {below, {kIfNot, isBelow, By(5 - 1)}, above, {kIfNot, isAbove, By(7 - 3)}, toHi, toX, back, toLo,
          {kGoto, By(6 - 8)}},
         "\t\tif (x > hi)\n\t\t{\n\t\t\tr = hi;\n\t\t}\n\t\telse\n\t\t{\n\t\t\tr = lo;\n\t\t\treturn r;\n\t\t}\n"
         "\t}\n\tr = x;\n\treturn r;\n"},
        {"an else chain after the return, its last jump back before a return only a test reaches",
         {below, {kIfNot, isBelow, By(5 - 1)}, toLo, toX, back, above, {kIfNot, isAbove, By(10 - 6)}, toHi, below,
          {kIfNot, isBelow, By(11 - 9)}, {kGoto, By(3 - 10)}, back},
         "\telse if (x > hi)\n\t{\n\t\tr = hi;\n\t\tif (!(x < lo))\n\t\t{\n\t\t\treturn r;\n\t\t}\n\t}\n\tr = x;\n"
         "\treturn r;\n};"},
        {"a test threaded to an endless loop's head past its jump back, which nothing reaches",
         {below, {kIfNot, isBelow, By(3 - 1)}, {kGoto, By(8 - 2)}, above, {kIfNot, isAbove, By(0 - 4)}, toHi,
          {kGoto, By(8 - 6)}, {kGoto, By(0 - 7)}, back},
         "\tlocal float r;\n\twhile (1)\n\t{\n\t\tif (x < lo)\n\t\t{\n\t\t\tbreak;\n\t\t}\n\t\tif (x > hi)\n\t\t{\n"
         "\t\t\tr = hi;\n\t\t\tbreak;\n\t\t}\n\t}\n\treturn r;\n"},
        {"a while whose test leaves to code after the loop placed before the rest of its body",
         {below, {kIfNot, isBelow, By(5 - 1)}, above, {kIfNot, isAbove, By(7 - 3)}, toHi, toX, back, toLo,
          {kGoto, By(0 - 8)}},
         "\t\tif (x > hi)\n\t\t{\n\t\t\tr = hi;\n\t\t}\n\t\telse\n\t\t{\n\t\t\tr = lo;\n\t\t\tcontinue;\n\t\t}\n"
         "\t\tbreak;\n\t}\n\tr = x;\n\treturn r;\n"},
        {"a switch whose case 0 is a jump on the value itself",
         {{kGoto, By(5 - 0)}, toLo, {kGoto, By(8 - 2)}, toHi, {kGoto, By(8 - 4)}, {kIfNot, x, By(1 - 5)},
          {kEqualFloat, x, lo, isBelow}, {kIf, isBelow, By(3 - 7)}, back},
         "\tswitch (x)\n\t{\n\t\tcase 0:\n\t\tlocal float r;\n\t\tr = lo;\n\t\tbreak;\n\t\tcase lo:\n\t\tr = hi;\n"},
        {"a continue from a switch that opens an endless loop",
         {{kGoto, By(6 - 0)}, below, {kIfNot, isBelow, By(4 - 2)}, {kGoto, By(0 - 3)}, toLo, {kGoto, By(8 - 5)},
          {kEqualFloat, x, lo, isAbove}, {kIf, isAbove, By(1 - 7)}, toX, {kGoto, By(0 - 9)}, back},
         "\tlocal float r;\n\twhile (1)\n\t{\n\t\tswitch (x)\n\t\t{\n\t\t\tcase lo:\n\t\t\tif (x < lo)\n\t\t\t{\n"
         "\t\t\t\tcontinue;\n\t\t\t}\n\t\t\tr = lo;\n\t\t\tbreak;\n"},
        {"a switch's break threaded past the jump where the switch ends",
         {{kGoto, By(3 - 0)}, toLo, {kGoto, By(7 - 2)}, {kEqualFloat, x, lo, isBelow}, {kIf, isBelow, By(1 - 4)},
          {kGoto, By(7 - 5)}, toHi, toX, back},
         "\t\tcase lo:\n\t\tlocal float r;\n\t\tr = lo;\n\t\tbreak;\n\t}\n"},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        // WithClampBody takes the program by value, so each shape starts from the unchanged
        // sample.
        const SourceSet set = DecompileProgram(WithClampBody(p, shape.code));
        EXPECT_NE(AllText(set).find(shape.text), std::string::npos) << AllText(set);
        // Checked apart from the text, because a goto could stand in a part of the function that
        // the expected text leaves out.
        EXPECT_EQ(set.gotos, 0u);
    }
}

TEST(DecompileProgram, AJumpBackThatNothingReachesClosesTheLoopItEnds) {
    program::Program p = Sample();
    // factorial's loop as `while (n > 1) { result = result * n; break; }`: its jump back follows the break.
    const std::size_t factorial = FirstStatementOf(p, "factorial");
    // Offsets 5 and 6 both jump to 8, the return. Only the one at 5 is reached, so the jump back
    // at 7 never runs, yet it still marks where the `while` ends and makes the jump at 5 a
    // `break`.
    p.statements[factorial + 5] = {kGoto, By(3)};
    p.statements[factorial + 6] = {kGoto, By(2)};
    const SourceSet set = DecompileProgram(p);
    EXPECT_NE(AllText(set).find("\twhile (n > 1)\n\t{\n\t\tresult = result * n;\n\t\tbreak;\n"), std::string::npos)
        << AllText(set);
    EXPECT_EQ(set.gotos, 0u);
}

// Jumps no compiler writes: every statement of factorial but its end replaced. Each must end in
// source or a refusal naming the function, never a crash or a hang.
TEST(DecompileProgram, WildJumpsEndInSourceOrARefusal) {
    struct Wild {
        const char* name;
        // Makes the statement for offset k out of count. It is a plain function pointer, so the
        // lambdas below cannot capture anything.
        program::Instruction (*jump)(int k, int count);
    };
    // `(k * 5) % count` visits every offset once because 5 and 9 share no factor: 0, 5, 1, 6, 2,
    // 7, 3, 8, 4. Taking k away turns the target into a distance. Operand 98 is the slot of `n`.
    const Wild cases[] = {
        {"each to itself", [](int, int) { return program::Instruction{kGoto, By(0)}; }},
        {"each to the next", [](int, int) { return program::Instruction{kGoto, By(1)}; }},
        {"each back to the first", [](int k, int) { return program::Instruction{kIf, 98, By(-k)}; }},
        {"to every statement", [](int k, int count) { return program::Instruction{kIfNot, 98, By((k * 5) % count - k)}; }},
        {"each a switch to the next", [](int, int) { return program::Instruction{kSwitch, 98, By(1)}; }},
        {"each a switch back to the first", [](int k, int) { return program::Instruction{kSwitch, 98, By(-k)}; }},
        {"a switch to cases to every statement",
         [](int k, int count) {
             return k == 0 ? program::Instruction{kSwitch, 98, By(count / 2)}
                           : program::Instruction{kCase, 98, By((k * 5) % count - k)};
         }},
        {"case ranges out of the function", [](int, int) { return program::Instruction{kCaseRange, 98, 98, By(1000)}; }},
    };
    for (const Wild& wild : cases) {
        SCOPED_TRACE(wild.name);
        program::Program p = Sample();
        const std::size_t factorial = FirstStatementOf(p, "factorial");
        constexpr int kCount = 9;  // its statements before DONE
        for (int k = 0; k < kCount; ++k) p.statements[factorial + k] = wild.jump(k, kCount);
        // When source comes out nothing is checked about it. Any exception other than Unsupported
        // is not caught here and fails the test.
        try {
            DecompileProgram(p);
        } catch (const Unsupported& e) {
            EXPECT_NE(std::string(e.what()).find("function factorial"), std::string::npos) << e.what();
        }
    }
}

// The sample with `code` in front of factorial's own.
program::Program WithCodeInFactorial(const std::vector<program::Instruction>& code) {
    program::Program p = Sample();
    const std::size_t factorial = FirstStatementOf(p, "factorial");
    // The new code runs first and falls through into factorial's own. The jumps inside the moved
    // code need no change, since their distances are relative.
    p.statements.insert(p.statements.begin() + static_cast<std::ptrdiff_t>(factorial), code.begin(), code.end());
    for (auto& f : p.functions)
        if (f.firstStatement > static_cast<std::int32_t>(factorial)) f.firstStatement += static_cast<std::int32_t>(code.size());
    return p;
}

// A million statements in one function, in two levels of do-while loops, each round with an if.
TEST(DecompileProgram, AMillionStatementFunctionDecompiles) {
    // kInner is the statements in one inner loop, kOuter the inner loops in one outer loop, and
    // kRounds the outer loops: 100 * (100 * 100 + 1) = 1000100 statements.
    constexpr int kInner = 100, kOuter = 100, kRounds = 100;
    std::vector<program::Instruction> code;
    for (int outer = 0; outer < kRounds; ++outer) {
        const int outerHead = static_cast<int>(code.size());
        for (int inner = 0; inner < kOuter; ++inner) {
            const int head = static_cast<int>(code.size());
            // Jumps over the single store that follows, which makes the `if (n)` at the head of
            // each round.
            code.push_back({kIfNot, 98, By(2)});
            code.push_back({kStore, 98, 99});
            while (static_cast<int>(code.size()) - head < kInner - 1) code.push_back({kStore, 99, 98});
            // The size is read before the push, so it is this jump's own index. Stores have filled
            // the loop up to 99 statements by then, and the distance is -99.
            code.push_back({kIf, 98, By(head - static_cast<int>(code.size()))});
        }
        // Goes back over 100 inner loops of 100 statements, a distance of -10000, which the 16-bit
        // operand holds.
        code.push_back({kIf, 99, By(outerHead - static_cast<int>(code.size()))});
    }
    const std::string text = AllText(DecompileProgram(WithCodeInFactorial(code)));
    EXPECT_NE(text.find("\t\tdo\n\t\t{\n\t\t\tif (n)"), std::string::npos);
}

// Deep nesting and many loops on one head: source, or a refusal naming the function.
TEST(DecompileProgram, DeepNestingAndManyLoopsOnOneHeadEndInSourceOrARefusal) {
    constexpr int kCount = 100000;
    std::vector<program::Instruction> nested;  // if (n) { if (n) { ... } } to the end
    for (int k = 0; k < kCount; ++k) nested.push_back({kIfNot, 98, By(kCount - k)});
    std::vector<program::Instruction> oneHead;  // each a jump back to the first
    for (int k = 0; k < kCount; ++k) oneHead.push_back({kIf, 98, By(-k)});
    for (const auto& code : {nested, oneHead}) {
        try {
            DecompileProgram(WithCodeInFactorial(code));
        } catch (const Unsupported& e) {
            EXPECT_NE(std::string(e.what()).find("function factorial"), std::string::npos) << e.what();
        }
    }
}

// A label an earlier round of structuring asked for, where the final round wrote that jump as
// a loop: nothing goes to it, so it is not written (frikbotnex's botcam_u, one of slipgate's).
TEST(DecompileProgram, EveryLabelWrittenIsOneAGotoGoesTo) {
    for (const char* image : {"frikbotnex", "slipgate"}) {
        // The images are not part of the examples. When one is absent the whole test ends as
        // skipped, including any image still to come.
        const std::filesystem::path path = std::filesystem::path(MORLO32_SHARED_DIR) / "images" / (std::string(image) + ".dat");
        if (!std::filesystem::exists(path)) GTEST_SKIP() << "no " << path;
        // The range is a member of the temporary SourceSet, and binding to it keeps the whole set
        // alive until the loop ends.
        for (const auto& file : DecompileProgram(program::LoadProgram(program::FileSource(path.string()))).files) {
            const std::string& text = file.text;
            for (std::size_t label = text.find("\t:label_"); label != std::string::npos; label = text.find("\t:label_", label + 1)) {
                // Skips the tab and the colon and stops before the newline: `:label_3` gives
                // `label_3`.
                const std::string name = text.substr(label + 2, text.find('\n', label) - label - 2);
                // Only a function's own braces stand in the first column, so the nearest ones
                // around the label mark its function. The search is kept to that text because
                // another function may use the same label name.
                const std::size_t begin = text.rfind("\n{\n", label), end = text.find("\n};\n", label);
                // The semicolon ends the name, so a goto to `label_12` does not count for
                // `label_1`.
                EXPECT_NE(text.substr(begin, end - begin).find("goto " + name + ";"), std::string::npos)
                    << image << ", " << file.path << ": " << name;
            }
        }
    }
}

}  // namespace
}  // namespace morlo::recovery
