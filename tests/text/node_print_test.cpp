#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "decompiler/decompiler_state.h"
#include "image/image.h"
#include "platform/failure.h"
#include "platform/fd_writer.h"
#include "support/image_builder.h"
#include "support/run_capture.h"
#include "text/function_printer.h"
#include "text/node.h"
#include "text/out_file.h"
#include "text/text_state.h"

namespace morlo::text {
namespace {

using test::Lines;

// Values for opIndex. The tests also use a bare 0, which prints as " = ". Both field operators
// print as a dot without spaces.
constexpr std::uint8_t kTimes = 1, kPlus = 6, kMinus = 8, kEqual = 10, kLess = 22, kFloatField = 24,
                       kEntityField = 27, kAddTo = 72, kSubtractFrom = 76, kArrayFetch = 80;

// Globals and a frame's number are 32-bit words, so a float goes in as its bit pattern.
std::uint32_t Bits(float value) { return std::bit_cast<std::uint32_t>(value); }

class NodePrint : public testing::Test {
protected:
    void SetUp() override { Forget(); }
    void TearDown() override { Forget(); }

    // Runs before and after each test, so neither earlier tests nor this one leak state. The
    // allowance goes back to its maximum because a test that lowers it would otherwise starve the
    // writes of the next one.
    static void Forget() {
        SetOutputAllowance(UINT64_MAX);
        ResetText();
        decompiler::ResetDecompiler();
        image::ResetImage();
    }

    // The node keeps just the offset of its name, so the image must not be reset between making
    // and printing it. The slot matters for constants, whose text comes from globalValues; the
    // default is the first global.
    static VariableNode* Var(std::string_view name, std::uint8_t type = image::kFloat, std::uint32_t slot = 0) {
        auto* node = MakeNode<VariableNode>(type);
        node->nameOffset = image::AppendString(name);
        node->slot = slot;
        return node;
    }
    static BinaryNode* Bin(std::uint8_t opIndex, Node* left, Node* right) { return Binary<BinaryNode>(opIndex, left, right); }
    // Prints as array[element]. A plain BinaryNode with the same opIndex prints its operands with
    // nothing between them, which the buffer test uses.
    static IndexNode* Index(Node* array, Node* element) { return Binary<IndexNode>(kArrayFetch, array, element); }
    static NotNode* Not(Node* operand) {
        auto* node = MakeNode<NotNode>(image::kFloat);
        node->operand = operand;
        return node;
    }
    static CallNode* Call(Node* callee, const std::vector<Node*>& args) {
        auto* node = MakeNode<CallNode>(image::kVoid);
        node->callee = callee;
        // The count is stored in a byte, so args may hold at most 255 nodes.
        node->SetArgCount(static_cast<std::uint8_t>(args.size()));
        std::copy(args.begin(), args.end(), node->args);
        return node;
    }
    static ReturnNode* Return(Node* value) {
        auto* node = MakeNode<ReturnNode>(image::kFloat);
        node->value = value;
        return node;
    }
    // A condition alone prints as "if", and with isWhile as "while". A null condition is meant for
    // isWhile, where it prints "do".
    static BlockOpenNode* Open(Node* condition, bool isWhile = false) {
        auto* node = MakeNode<BlockOpenNode>(image::kVoid);
        node->condition = condition;
        node->isWhile = isWhile;
        return node;
    }
    // The defaults print a bare closing brace. A condition makes it "} while (...);", the end of a
    // do block, and isElse closes one block and opens the next; with isElse set, the condition is
    // ignored.
    static BlockCloseNode* Close(Node* condition = nullptr, bool isElse = false) {
        auto* node = MakeNode<BlockCloseNode>(image::kVoid);
        node->condition = condition;
        node->isElse = isElse;
        return node;
    }

    // Loads an image whose string section is `strings`.
    void LoadStrings(std::string strings) {
        test::ImageBuilder image;
        image.strings = std::move(strings);
        image.WriteTo(dir_.Path() / "image.dat");
        // LoadImage takes no argument, so the file must be written and its path set before the
        // call.
        image::inputPath = (dir_.Path() / "image.dat").string();
        image::LoadImage();
    }

    // What `write` puts into outFile; `handedOver`, when given, learns how much of it had reached
    // the file before the file was closed.
    std::string Written(const std::function<void()>& write, std::uintmax_t* handedOver = nullptr) {
        const auto path = dir_.Path() / "printed.txt";
        outFile.Create(path.string(), FileIdentity{});
        write();
        // Must be read before Close, which sends the rest of the buffer: until then the file holds
        // just what the buffer had already given up.
        if (handedOver != nullptr) *handedOver = std::filesystem::file_size(path);
        outFile.Close();
        // Binary mode keeps each CR LF as it was written, so line ends are compared too.
        std::ifstream file(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << file.rdbuf();
        return bytes.str();
    }
    std::string Printed(Node* node) {
        return Written([node] { node->Print(); });
    }
    // The body of a function whose statement list is `statements`, braces included, written
    // after `before`.
    std::string Body(const std::vector<Node*>& statements, std::string_view before = {},
                     std::uintmax_t* handedOver = nullptr) {
        body_ = statements;
        // The printed function is number 1, so the table needs two entries; entry 0 is a filler.
        decompiler::bodyLists.resize(2);
        decompiler::bodyLists[1] = body_;
        return BodyAgain(before, handedOver);
    }
    // The body of the function Body printed last, from its statement list as that left it.
    std::string BodyAgain(std::string_view before = {}, std::uintmax_t* handedOver = nullptr) {
        Records()[1].firstStatement = 1;
        image::functionRecords = records_;
        return Written(
            [before] {
                // Fills the buffer ahead of the header, which lets a test choose the buffer
                // position where the body begins.
                Write(before);
                WriteFunctionBody(1, 0);
            },
            handedOver);
    }
    // The number of a new function record named `name`, beside the one Body prints.
    std::uint32_t Function(std::string_view name) {
        Records().emplace_back().nameOffset = image::AppendString(name);
        // Growing the vector can move its records, so functionRecords is set again after each
        // addition.
        image::functionRecords = records_;
        // Records() makes entries 0 and 1 first, so the first function added gets number 2.
        return static_cast<std::uint32_t>(records_.size() - 1);
    }

private:
    // Shared by Bin and Index, which differ in the node kind. The type is kFloat whatever the
    // operator, so a tree's printed form varies with its opIndex and operands.
    template <class Kind>
    static Kind* Binary(std::uint8_t opIndex, Node* left, Node* right) {
        auto* node = MakeNode<Kind>(image::kFloat);
        node->opIndex = opIndex;
        node->left = left;
        node->right = right;
        return node;
    }

    std::vector<image::FunctionRecord>& Records() {
        if (records_.size() < 2) records_.resize(2);
        return records_;
    }

    test::TempDir dir_;
    std::vector<Node*> body_;  // the statements bodyLists holds
    std::vector<image::FunctionRecord> records_;  // what functionRecords is set to
};

// Parentheses appear where the tree departs from the default grouping. Subtraction groups to the
// left, so a - (b - c) needs them and a - b - c does not; assignment groups to the right. A
// compound assignment gets them as an operand even on the right of a plain assignment.
TEST_F(NodePrint, ExpressionForms) {
    Node *a = Var("a"), *b = Var("b"), *c = Var("c"), *e = Var("e", image::kEntity), *f = Var("f", image::kFunction),
         *i = Var("i"), *x = Var("x");
    std::vector<Node*> eight;
    for (char n = '1'; n <= '7'; ++n) eight.push_back(Var(std::string("a") + n));
    // The eighth argument is an assignment: it prints without parentheses, as the commas already
    // separate it.
    eight.push_back(Bin(0, a, b));

    // The 26-letter row shows that a NamedNode prints at most 20 characters of its name, a to t. A
    // callee is left bare when it is a name or a field access, but an array element is wrapped, as
    // in (a[i])().
    const struct {
        Node* node;
        std::string_view text;
    } cases[] = {
        {Bin(kMinus, Bin(kMinus, a, b), c), "a - b - c"},
        {Bin(kMinus, a, Bin(kMinus, b, c)), "a - (b - c)"},
        {Bin(0, a, Bin(0, b, c)), "a = b = c"},
        {Bin(0, Bin(0, a, b), c), "(a = b) = c"},
        {Bin(kTimes, Bin(kPlus, a, b), c), "(a + b) * c"},
        {Bin(kPlus, a, Bin(kTimes, b, c)), "a + b * c"},
        {Bin(kFloatField, Bin(kEntityField, e, b), c), "e.b.c"},
        {Bin(kPlus, Bin(kAddTo, a, b), c), "(a += b) + c"},
        {Bin(0, x, Bin(kSubtractFrom, a, b)), "x = (a -= b)"},
        {Index(Bin(kPlus, a, b), Bin(kMinus, i, c)), "a + b[i - c]"},

        {Not(x), "!x"},
        {Not(Call(f, {x})), "!f(x)"},
        {Not(Bin(kFloatField, e, f)), "!(e.f)"},
        {Not(Bin(kEqual, a, b)), "!(a == b)"},

        {Call(f, {}), "f()"},
        {Call(f, eight), "f(a1, a2, a3, a4, a5, a6, a7, a = b)"},
        {Call(Bin(kFloatField, e, f), {}), "e.f()"},
        {Call(Index(a, i), {}), "(a[i])()"},
        {Call(MakeNode<NamedNode>(image::kFloat, "#Random"), {a}), "#Random(a)"},
        {MakeNode<NamedNode>(image::kVoid, "abcdefghijklmnopqrstuvwxyz"), "abcdefghijklmnopqrst"},

        {Return(nullptr), "return"},
        {Return(Bin(kPlus, a, b)), "return a + b"},
    };
    // Rows share variable nodes, so a print that changed a node would spoil a later row.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(Printed(row.node), row.text);
    }
}

TEST_F(NodePrint, ArgumentsPastTheCountAreNeverRead) {
    CallNode* call = Call(Var("f", image::kFunction), {Var("a"), Var("unused")});
    // Both nodes stay in args; lowering the count alone must hide the second.
    call->argCount = 1;
    EXPECT_EQ(Printed(call), "f(a)");
}

TEST_F(NodePrint, ReferenceTexts) {
    // A string constant's word is the offset of its text, so this number goes into the rows as a
    // global.
    const std::int32_t text = image::AppendString("say \"hi\"\n");
    const std::string longName(100, 'n');
    const struct {
        std::string_view name;
        std::uint8_t type;
        std::vector<std::uint32_t> words;  // the globals; the node refers to slot 0
        std::string_view text;
    } cases[] = {
        {"IMMEDIATE", image::kString, {static_cast<std::uint32_t>(text)}, R"("say \"hi\"\n")"},
        {"I+", image::kFloat, {Bits(2.5f)}, "2.5"},
        {"I+_x", image::kVector, {Bits(0), Bits(0.5f), Bits(-2)}, "'0 0.5 -2'"},
        {"I+_y", image::kFloat, {Bits(-1)}, "-1"},
        {"I+_z", image::kString, {static_cast<std::uint32_t>(text)}, R"("say \"hi\"\n")"},
        {"IMMEDIATE", image::kVoid, {1}, "??"},
        {"I+", image::kEntity, {1}, "??"},
        {"I+_x", image::kField, {1}, "??"},
        {"I+_y", image::kFunction, {1}, "??"},
        {"IMMEDIATE", 7, {1}, "??"},
        // A vector constant in the last slots: the words past the end read as 0.
        {"IMMEDIATE", image::kVector, {Bits(1.5f)}, "'1.5 0 0'"},
        {"IMMEDIATE", image::kVector, {Bits(1.5f), Bits(2)}, "'1.5 2 0'"},

        {"TRUE", image::kString, {12345}, "1"},
        {"FALSE", image::kVector, {Bits(1), Bits(2), Bits(3)}, "0"},
        {"true", image::kFloat, {Bits(1)}, "true"},
        {"FALSE_", image::kFloat, {Bits(0)}, "FALSE_"},
        {"I+_w", image::kFloat, {Bits(2.5f)}, "I+_w"},
        {"immediate", image::kFloat, {Bits(2.5f)}, "immediate"},
        {R"(a"b\c)", image::kString, {0}, R"(a"b\c)"},
        {longName, image::kFloat, {0}, longName},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The row's words become the whole table, so a vector with one word has its second and
        // third components past the end.
        image::globalValues = row.words;
        EXPECT_EQ(Printed(Var(row.name, row.type)), row.text);
    }
}

TEST_F(NodePrint, EveryPrintReadsTheNameAsTheTableHoldsIt) {
    // The explicit length keeps the leading zero byte, which would otherwise end the literal at
    // once. Offset 0 is then an empty text and offset 1 is "TRU", running to the end of the
    // section.
    LoadStrings(std::string("\0TRU", 4));  // its last text has no zero byte
    auto* growing = MakeNode<VariableNode>(image::kFloat);
    growing->nameOffset = 1;
    EXPECT_EQ(Printed(growing), "TRU");
    image::AppendString("E");  // continues that text
    // The name now reads "TRUE", which prints as 1; a text remembered from the first print would
    // still give "TRU".
    EXPECT_EQ(Printed(growing), "1");
    image::AppendString("x");
    // The appended "E" brought its own end, so "x" starts a new text and the name stays "TRUE".
    EXPECT_EQ(Printed(growing), "1");
    const std::string longName(300, 'n');
    VariableNode* longNamed = Var(longName);
    EXPECT_EQ(Printed(longNamed), longName);
    EXPECT_EQ(Printed(longNamed), longName);
}

// A vector takes three slots and the other types here one. Function prints in angle brackets, and
// a type number without a name prints as that number, such as <type 7>.
TEST_F(NodePrint, DeclareWritesTypeAndWholeNameAndAnswersTheSlotCount) {
    const std::string longName(70, 'v');
    const struct {
        std::uint8_t type;
        std::string_view name;
        std::string text;
        std::int32_t slots;
    } cases[] = {
        {image::kVector, longName, "vector " + longName, 3},
        {image::kEntity, "e", "entity e", 1},
        {image::kFunction, "think", "<function> think", 1},
        {7, "t", "<type 7> t", 1},
        {255, "w", "<type 255> w", 1},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        VariableNode* node = Var(row.name, row.type);
        // Cleared first, so that finding kDeclaredMark afterwards proves Declare set it.
        node->mark = 0;
        std::int32_t slots = 0;
        EXPECT_EQ(Written([&] { slots = node->Declare(); }), row.text);
        EXPECT_EQ(slots, row.slots);
        EXPECT_EQ(node->mark, kDeclaredMark);
    }
}

TEST_F(NodePrint, OnlyAVariableDeclares) {
    Node* x = Var("x");
    auto* frame = MakeNode<FrameNode>(image::kVoid);
    frame->thinkFunction = Function("th_run");
    const std::vector<Node*> others = {Bin(0, x, x), Index(x, x), Not(x), Call(x, {}), Return(nullptr), frame,
                                       MakeNode<NamedNode>(image::kVoid, "#SetNextThink"), Open(x), Close()};
    for (Node* node : others) {
        try {
            node->Declare();
            // This failure does not stop the test, so the remaining node kinds are still tried.
            ADD_FAILURE() << "declared";
        } catch (const RuntimeError& error) {
            EXPECT_EQ(error.ErrorNumber(), 210);
        }
    }
}

// The body starts at depth 1. An open prints its line and brace at the current depth and then goes
// one deeper; a close steps back before printing. An else-close steps back, prints "}", "else" and
// "{", and goes deeper again, so the return sits at depth 2 like the assignment before it.
TEST_F(NodePrint, BlockLinesAndTheirIndentation) {
    Node *a = Var("a"), *b = Var("b"), *c = Var("c");
    EXPECT_EQ(Body({Open(c), Bin(0, a, b),
                    Close(c, true),  // an else-close writes no condition
                    Return(nullptr), Close(),
                    Open(Bin(kLess, a, b), true),
                    Open(nullptr, true),  // without a condition it is a do block
                    Bin(kAddTo, a, b),
                    Close(Bin(kEqual, a, b)),
                    Close()}),
              Lines({" = ", "{",
                     "\tif (c)", "\t{",
                     "\t\ta = b;",
                     "\t}", "\telse", "\t{",
                     "\t\treturn;",
                     "\t}",
                     "\twhile (a < b)", "\t{",
                     "\t\tdo", "\t\t{",
                     "\t\t\ta += b;",
                     "\t\t} while (a == b);",
                     "\t}",
                     "};", ""}));
}

// The first close takes the depth from 1 to 0, so its brace has no tab. The second wraps to 255,
// where the assignment also prints, and the third gives 254. The final "};" ignores the depth.
TEST_F(NodePrint, AnUnbalancedCloseWrapsTheDepthTo255) {
    Node* a = Var("a");
    const std::string deep(255, '\t');
    EXPECT_EQ(Body({Close(), Close(), Bin(0, a, a), Close()}),
              Lines({" = ", "{", "}", deep + "}", deep + "a = a;", std::string(254, '\t') + "}", "};", ""}));
}

// The frame prints its tab and bracket but no line end, so the next statement's own tab and text
// follow on the same line.
TEST_F(NodePrint, AFrameInsideTheBodyEndsNoLine) {
    Node* a = Var("a");
    auto* frame = MakeNode<FrameNode>(image::kVoid);
    frame->frame = Bits(3.5f);
    frame->thinkFunction = Function("th_run");
    EXPECT_EQ(Body({Bin(0, a, a), frame, Bin(0, a, a)}),
              Lines({" = ", "{", "\ta = a;", "\t[3.5, th_run]\ta = a;", "};", ""}));
}

// Only the first frame becomes the header's bracket: the list loses it, and printed again it
// begins with what followed.
TEST_F(NodePrint, ALeadingFrameLeavesTheListForGood) {
    Node* a = Var("a");
    const std::uint32_t think = Function("th_run");
    // Both frames name the same function and differ in their number, which shows which of them
    // went into the header.
    FrameNode* frames[2];
    for (FrameNode*& frame : frames) {
        frame = MakeNode<FrameNode>(image::kVoid);
        frame->thinkFunction = think;
    }
    frames[0]->frame = Bits(1.0f);
    frames[1]->frame = Bits(2.0f);
    EXPECT_EQ(Body({frames[0], frames[1], Bin(0, a, a)}),
              Lines({" = [1, th_run]", "{", "\t[2, th_run]\ta = a;", "};", ""}));
    // With the first frame gone, the second now leads the list and moves from the body into the
    // header.
    EXPECT_EQ(BodyAgain(), Lines({" = [2, th_run]", "{", "\ta = a;", "};", ""}));
    // No frame is left to take, so the header stops after " = ".
    EXPECT_EQ(BodyAgain(), Lines({" = ", "{", "\ta = a;", "};", ""}));
}

// Statement lines go straight into the buffer, but wherever that would behave otherwise than
// measuring each statement and printing it then, they are written as before, from the state
// the line began in: the buffer is handed over where a write reaches its limit, and a console
// line is written once for each unrecognized char printed.
TEST_F(NodePrint, StatementLinesAtTheBufferLimitOrWithConsoleLines) {
    // This one global is the constant that the node "reported" refers to; its '|' costs a console
    // line each time it is printed.
    image::globalValues = {static_cast<std::uint32_t>(image::AppendString("x|y"))};
    Node *a = Var("a"), *b = Var("bbbbbbbbbb"), *c = Var("c"), *reported = Var("IMMEDIATE", image::kString),
         *f = Var("f", image::kFunction);
    Node* assignment = Bin(0, a, b);  // its line is written as "\t", "a", " = ", "bbbbbbbbbb", ";\r\n"
    // g(n, n, n, n, n, n, n, n), where n is 4000 operators of no text deep and prints nothing, is
    // 17 bytes of text and 64 thousand nodes; the line below has eight of it.
    Node *empty = Var(""), *nothing = empty;
    // Each step wraps the chain so far as the left operand, so the depth grows to 4000 while the
    // text stays empty. A check that looks at text length alone would miss how much work such a
    // line takes.
    for (int i = 0; i < 4000; ++i) nothing = Bin(kArrayFetch, nothing, empty);
    Node* nothings = Call(Var("g", image::kFunction), std::vector<Node*>(8, nothing));
    std::string nothingsText = "g(, , , , , , , )";
    for (int i = 1; i < 8; ++i) nothingsText += ", g(, , , , , , , )";
    constexpr std::uintmax_t kLimit = 65536;
    const std::string assigned = "\ta = bbbbbbbbbb;";
    const std::string unrecognized = Lines({"  Error : string with unrecognized char"});
    const struct {
        const char* name;
        // Includes the header's 8 bytes, so it must be at least 8; the filler makes up the rest.
        std::size_t before;  // the bytes buffered when the first statement line begins
        std::vector<Node*> statements;
        std::vector<std::string> lines;
        // The write that reaches the limit goes out whole. In the row where a name crosses it,
        // tab, "a" and " = " bring kLimit - 11 to kLimit - 6, and the ten-letter name ends at
        // kLimit + 4. In the first row the line ends at kLimit - 1, and the 4 bytes of the closing
        // brace line give kLimit + 3.
        std::uintmax_t handedOver;
        std::string console;
    } cases[] = {
        {"the line ends a byte below the limit, the closing brace reaches it", kLimit - 19, {assignment},
         {assigned}, kLimit + 3, ""},
        {"its line end reaches the limit", kLimit - 18, {assignment}, {assigned}, kLimit, ""},
        {"a name crosses it", kLimit - 11, {assignment}, {assigned}, kLimit + 4, ""},
        {"the indentation reaches it", kLimit - 1, {assignment}, {assigned}, kLimit, ""},
        {"a block opening crosses it: the depth grows once", kLimit - 4, {Open(c), assignment, Close()},
         {"\tif (c)", "\t{", "\t" + assigned, "\t}"}, kLimit + 1, ""},
        {"a console line", 8, {Bin(0, a, reported), assignment}, {"\ta = \"x|y\";", assigned}, 0, unrecognized},
        {"a console line, then the limit", kLimit - 13, {Bin(0, a, reported)}, {"\ta = \"x|y\";"}, kLimit,
         unrecognized},
        {"nodes that print nothing", 8, {Call(f, std::vector<Node*>(8, nothings))}, {"\tf(" + nothingsText + ");"}, 0,
         ""},
        {"a constant read twice reports twice", 8, {Call(f, {reported, reported})}, {"\tf(\"x|y\", \"x|y\");"}, 0,
         unrecognized + unrecognized},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const std::string filler(row.before - 8, '-');  // 8: " = \r\n{\r\n" ends the header
        std::vector<std::string> lines = {" = ", "{"};
        lines.insert(lines.end(), row.lines.begin(), row.lines.end());
        lines.insert(lines.end(), {"};", ""});
        std::uintmax_t handedOver = 0;
        std::string text;
        // The capture surrounds the whole body, so a line printed twice, once in a trial and once
        // for good, would show as an extra report.
        const std::string console = test::CaptureStdout([&] { text = Body(row.statements, filler, &handedOver); });
        EXPECT_EQ(text, filler + Lines(lines));
        EXPECT_EQ(handedOver, row.handedOver);
        EXPECT_EQ(console, row.console);
    }
}

// The body below takes 32 bytes; its statement line, 18 of them, is the fourth to eighth write.
TEST_F(NodePrint, AStatementLineSpendsTheOutputAllowanceAsItsWritesWould) {
    Node* assignment = Bin(0, Var("a"), Var("bbbbbbbbbb"));
    SetOutputAllowance(32);
    EXPECT_EQ(Body({assignment}), Lines({" = ", "{", "\ta = bbbbbbbbbb;", "};", ""}));
    EXPECT_EQ(output_allowance::left, 0u);
    // Allowed up to the name: its line end is refused.
    SetOutputAllowance(25);
    EXPECT_THROW(Body({assignment}), ProgramBreak);
    // The header's 8 bytes and the 15 up to the end of the name use 23 of 25. The 3-byte line end
    // does not fit in the 2 left, and a refused write spends nothing.
    EXPECT_EQ(output_allowance::left, 2u);
}

}  // namespace
}  // namespace morlo::text
