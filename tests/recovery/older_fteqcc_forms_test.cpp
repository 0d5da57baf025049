// Forms of an older fteqcc's output, which stored computed arguments before the others: the
// text each image decompiles into builds with Debian's fteqcc, and the rebuild decompiles into
// the same text.

#include <gtest/gtest.h>

#include <functional>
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

constexpr std::uint8_t kStringType = 1, kFloatType = 2, kEntityType = 4;
constexpr std::uint8_t kSaved = 0x80;
constexpr std::uint16_t kParm0 = 4, kParm1 = 7;
constexpr std::uint16_t kAddF = 6, kStoreF = 31, kStoreS = 33, kStoreEnt = 34, kNotF = 44, kNotEnt = 47, kIfNot = 50,
                        kCall0 = 51, kCall1 = 52, kCall2 = 53, kAnd = 62, kBitOr = 65;

struct FormCase {
    const char* name;
    std::function<void(test::ImageBuilder&)> build;  // adds globals and one function, `draw`
    std::vector<const char*> expected;                // lines the text must hold
};

std::string Text(const SourceSet& set) {
    std::string text;
    for (const auto& file : set.files) text += file.text;
    return text;
}

const FormCase kCases[] = {
    // Code writes a global the image left unsaved at 0: Debian's fteqcc would take `float
    // counter = 0;` for a constant and give it FALSE's slot, which the store then changes.
    {"AWrittenGlobalThatStartsAtZero",
     [](test::ImageBuilder& image) {
         const std::uint16_t print = image.FunctionGlobal("print", image.Builtin("print", "defs.qc", 1));
         const std::uint16_t none = image.Float("FALSE", 0);
         const std::uint16_t counter = image.Float("counter", 0);
         const std::uint16_t two = image.ImmediateFloat(2);
         image.Function("draw", "view.qc",
                        {Op(kStoreF, two, counter), Op(kStoreF, none, kParm0), Op(kCall1, print),
                         Op(kStoreF, counter, kParm0), Op(kCall1, print)});
     },
     {"var float counter = 0;", "\tcounter = 2;", "\tprint(FALSE);"}},
    // The arguments stored out of order ask for the plain form; the NOT's temporary is one that
    // nothing reads again, far past the test, and Debian's fteqcc tests `!e` as one jump.
    {"ANotTestedByTheNextStatementInThePlainForm",
     [](test::ImageBuilder& image) {
         const std::uint16_t place = image.FunctionGlobal("place", image.Builtin("place", "defs.qc", 2));
         const std::uint16_t moved = image.FunctionGlobal("moved", image.Builtin("moved", "defs.qc", 3));
         const std::uint16_t e = image.Global(kEntityType, "target", 0, 0x80);
         const std::uint16_t x = image.Global(kFloatType, "x", 0, 0x80);
         const auto temporary = static_cast<std::uint16_t>(image.globals.size());
         std::vector<image::Statement> code = {Op(kNotEnt, e, 0, temporary), Op(kIfNot, temporary, 2),
                                               Op(kCall0, moved)};
         for (int k = 0; k < 40; ++k) {
             code.push_back(Op(kStoreF, x, kParm1));
             code.push_back(Op(kStoreEnt, e, kParm0));
             code.push_back(Op(kCall2, place));
         }
         image.Function("draw", "view.qc", code);
         image.Temp();
     },
     {"\tif (!target)"}},
    // Debian's fteqcc computes `(FLAG | 1) | 2` and drops `0 +` and a test's `&& 4`; FLAG, read
    // by nothing then, loses its definition.
    {"ArithmeticOnConstants",
     [](test::ImageBuilder& image) {
         const std::uint16_t print = image.FunctionGlobal("print", image.Builtin("print", "defs.qc", 1));
         const std::uint16_t flag = image.Float("FLAG", 4096);
         const std::uint16_t one = image.ImmediateFloat(1);
         const std::uint16_t two = image.ImmediateFloat(2);
         const std::uint16_t four = image.ImmediateFloat(4);
         const std::uint16_t zero = image.ImmediateFloat(0);
         const std::uint16_t k = image.Float("k", 0, kSaved);
         const std::uint16_t x = image.Float("x", 0, kSaved);
         const auto t = static_cast<std::uint16_t>(image.globals.size());
         image.Function("draw", "view.qc",
                        {Op(kBitOr, flag, one, t), Op(kBitOr, t, two, t + 1), Op(kStoreF, t + 1, k),
                         Op(kAddF, zero, x, t + 2), Op(kStoreF, t + 2, k), Op(kAnd, x, four, t + 3),
                         Op(kNotF, t + 3, 0, t + 4), Op(kStoreF, t + 4, k), Op(kStoreF, k, kParm0), Op(kCall1, print)});
         for (int n = 0; n < 5; ++n) image.Temp();
     },
     {"\tk = 4099;", "\tk = x;", "\tk = !x;"}},
    // After a call, as anywhere, two stores of one constant are two assignments.
    {"OneConstantStoredTwiceAfterACall",
     [](test::ImageBuilder& image) {
         const std::uint16_t print = image.FunctionGlobal("print", image.Builtin("print", "defs.qc", 1));
         const std::uint16_t text = image.ImmediateString("misc/null.wav");
         const std::uint16_t first = image.Global(kStringType, "first", 0, kSaved);
         const std::uint16_t second = image.Global(kStringType, "second", 0, kSaved);
         const std::uint16_t x = image.Float("x", 0, kSaved);
         image.Function("draw", "view.qc",
                        {Op(kStoreF, x, kParm0), Op(kCall1, print), Op(kStoreS, text, first), Op(kStoreS, text, second)});
     },
     {"\tfirst = \"misc/null.wav\";", "\tsecond = \"misc/null.wav\";"}},
};

class OlderFteqccForms : public testing::TestWithParam<FormCase> {};

TEST_P(OlderFteqccForms, DecompileIntoTextWhoseRebuildDecompilesAlike) {
    test::ImageBuilder image = test::MarkedImage();
    GetParam().build(image);
    const SourceSet set = DecompileProgram(program::LoadProgram(program::MemorySource(image.Bytes())));
    const std::string text = Text(set);
    for (const char* line : GetParam().expected)
        EXPECT_NE(text.find(std::string(line) + '\n'), std::string::npos) << line << " in\n" << text;

    if (!test::HasFteqcc()) GTEST_SKIP() << "no fteqcc";
    test::TempDir dir;
    std::string log;
    ASSERT_TRUE(test::BuildsWithFteqcc(set, dir, log)) << log << text;
    const auto rebuilt = program::LoadProgram(program::FileSource((dir.Path() / "progs.dat").string()));
    EXPECT_EQ(Text(DecompileProgram(rebuilt)), text);
}

INSTANTIATE_TEST_SUITE_P(Images, OlderFteqccForms, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace morlo::recovery
