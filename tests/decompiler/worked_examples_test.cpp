// Small functions whose decompiled text is known line by line: folding of temporaries, the
// three block forms and a whole definition with parameters, a local and an if/else.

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

// The definitions every example draws on.
struct Slots {
    std::uint16_t a, b, c;         // f's parameters a (float), b (vector) and its local c
    std::uint16_t Q, X, Y, V, S, H;
    std::uint16_t K0, K1, K2, K10;
    std::uint16_t F;               // names function 1, the callee "F(float p, vector q)"
    std::uint16_t T1, T2, T3;
};

struct Example {
    const char* name;
    std::function<std::vector<image::Statement>(const Slots&)> code;
    bool withSignature;  // f as "float(float a, vector b) f" with the local c
    std::vector<std::string> definition;
    const char* calleeHeader;
    friend void PrintTo(const Example& c, std::ostream* os) { *os << c.name; }
};

const Example kExamples[] = {
    {"Folding",
     [](const Slots& s) {
         return std::vector{Op(24, s.S, s.H, s.T1), Op(8, s.T1, s.K10, s.T2), Op(30, s.S, s.H, s.T3),
                            Op(37, s.T2, s.T3), Op(31, s.X, 4), Op(32, s.V, 7), Op(53, s.F), Op(31, 1, s.Y)};
     },
     false,
     {"void() f = ", "{", "\tS.H = S.H - 10;", "\tY = F(X, V);", "};", ""},
     "float(float p, vector q) F = "},
    {"IfElse",
     [](const Slots& s) {
         return std::vector{Op(50, s.Q, 3), Op(31, s.K1, s.X), Op(61, 2), Op(31, s.K2, s.X)};
     },
     false,
     {"void() f = ", "{", "\tif (Q)", "\t{", "\t\tX = 1;", "\t}", "\telse", "\t{", "\t\tX = 2;", "\t}", "};", ""},
     "void(float p, vector q) F = "},
    {"While",
     [](const Slots& s) {
         return std::vector{Op(22, s.X, s.K10, s.T1), Op(50, s.T1, 4), Op(6, s.X, s.K1, s.T2),
                            Op(31, s.T2, s.X), Op(61, Distance(-4))};
     },
     false,
     {"void() f = ", "{", "\twhile (X < 10)", "\t{", "\t\tX = X + 1;", "\t}", "};", ""},
     "void(float p, vector q) F = "},
    {"DoWhile",
     [](const Slots& s) {
         return std::vector{Op(6, s.X, s.K1, s.T1), Op(31, s.T1, s.X), Op(22, s.X, s.K10, s.T2),
                            Op(49, s.T2, Distance(-3))};
     },
     false,
     {"void() f = ", "{", "\tdo", "\t{", "\t\tX = X + 1;", "\t} while (X < 10);", "};", ""},
     "void(float p, vector q) F = "},
    {"WholeDefinition",
     [](const Slots& s) {
         return std::vector{Op(6, s.a, s.K1, s.T1), Op(31, s.T1, s.c), Op(50, s.c, 3), Op(43, s.c),
                            Op(61, 2),          Op(31, s.K0, s.c), Op(43, s.K0)};
     },
     true,
     {"float(float a, vector b) f = ", "{", "\tlocal float c;", "\tc = a + 1;", "\tif (c)", "\t{",
      "\t\treturn c;", "\t}", "\telse", "\t{", "\t\tc = 0;", "\t}", "\treturn 0;", "};", ""},
     "void(float p, vector q) F = "},
};

// Function 1 is F, function 2 is f, each in a source file of its own. Statement 0 is left
// unused, as compilers leave it, so that both functions declare their parameters.
ImageBuilder ExampleImage(const Example& example) {
    ImageBuilder image;
    image.statements.push_back({});
    Slots s{};
    s.a = image.Float("a", 0);
    s.b = image.Vector("b", 0, 0, 0);
    s.c = image.Float("c", 0);
    const std::uint16_t p = image.Float("p", 0);
    image.Vector("q", 0, 0, 0);
    s.Q = image.Float("Q", 0);
    s.X = image.Float("X", 0);
    s.Y = image.Float("Y", 0);
    s.V = image.Vector("V", 0, 0, 0);
    s.S = image.Global(image::kEntity, "S");
    s.H = image.Global(image::kField, "H");
    s.K0 = image.ImmediateFloat(0);
    s.K1 = image.ImmediateFloat(1);
    s.K2 = image.ImmediateFloat(2);
    s.K10 = image.ImmediateFloat(10);
    s.F = image.FunctionGlobal("F", 1);
    s.T1 = image.Temp();
    s.T2 = image.Temp();
    s.T3 = image.Temp();

    image::FunctionRecord& callee = image.functions[image.Function("F", "callee.qc", {})];
    callee.paramStart = p;
    callee.localCount = 4;
    callee.paramCount = 2;
    callee.paramSizes = {1, 3};
    image::FunctionRecord& f = image.functions[image.Function("f", "example.qc", example.code(s))];
    f.paramStart = s.a;
    if (example.withSignature) {
        f.localCount = 5;
        f.returnType = image::kFloat;
        f.paramCount = 2;
        f.paramSizes = {1, 3};
    }
    return image;
}

class WorkedExample : public testing::TestWithParam<Example> {};

TEST_P(WorkedExample, PrintsItsDefinitionExactly) {
    const Example& example = GetParam();
    RunResult result = RunInProcess(ExampleImage(example));
    ASSERT_EQ(result.exitCode, 0) << result.console;
    EXPECT_EQ(result.console, CompletedRun({Progress(0, 2), Progress(2, 2)}, {"callee.qc", "example.qc"}));
    EXPECT_EQ(result.files["example.qc"], Lines(example.definition));
    EXPECT_EQ(result.files["callee.qc"], Lines({example.calleeHeader, "{", "};", ""}));
}

INSTANTIATE_TEST_SUITE_P(Decompiler, WorkedExample, testing::ValuesIn(kExamples),
                         testing::PrintToStringParamName());

}  // namespace
}  // namespace morlo::test
