// qcc counts a function's locals to the end of its last `local` statement, so one that counts
// exactly its parameters redeclared one of them: that redeclaration is written back only for an
// image that qcc could have made.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program/file_source.h"
#include "recovery/source_set.h"
#include "support/image_builder.h"

namespace morlo::recovery {
namespace {

using test::Op;

constexpr std::uint8_t kSaved = 0x80;
constexpr std::uint16_t kMulF = 1, kStoreF = 31;

enum class Results { kInsideEachFunction, kPooledAboveEveryFunction };

// `scale` and `twice` each set `total` from the square of their one parameter and count one
// local, that parameter; the squares go where `results` says.
std::string Decompiled(Results results, const std::string& parameterName) {
    test::ImageBuilder image;
    image.statements.push_back({});
    image.Global(0, "end_sys_globals");
    image.Global(0, "end_sys_fields");
    const std::uint16_t total = image.Float("total", 0, kSaved);
    std::vector<std::size_t> squares;  // statements whose result the pool takes
    for (const char* name : {"scale", "twice"}) {
        const auto parameter = static_cast<std::uint16_t>(image.globals.size());
        const auto square = static_cast<std::uint16_t>(parameter + 1);
        squares.push_back(image.statements.size());
        const std::int32_t function =
            image.Function(name, "code.qc", {Op(kMulF, parameter, parameter, square), Op(kStoreF, square, total)});
        image.Float(parameterName, 0);
        if (results == Results::kInsideEachFunction) image.Temp();
        image.functions[function].paramCount = 1;
        image.functions[function].paramSizes[0] = 1;
        image.functions[function].localCount = 1;
        image.FunctionGlobal(name, function);
    }
    if (results == Results::kPooledAboveEveryFunction) {
        const std::uint16_t pooled = image.Temp();
        for (const std::size_t k : squares) image.statements[k].c = image.statements[k + 1].a = pooled;
    }
    std::string text;
    for (const auto& file : DecompileProgram(program::LoadProgram(program::MemorySource(image.Bytes()))).files)
        text += file.text;
    return text;
}

TEST(LocalsCount, AParameterIsRedeclaredOnlyWhereQccCouldHaveMadeTheImage) {
    const struct {
        const char* name;
        Results results;
        std::string parameter;
        bool redeclared;
    } cases[] = {
        {"qcc: results inside each function", Results::kInsideEachFunction, "x", true},
        {"results pooled above every function", Results::kPooledAboveEveryFunction, "x", false},
        {"an unnamed parameter, which qcc never leaves", Results::kInsideEachFunction, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = Decompiled(c.results, c.parameter);
        const std::string parameter = c.parameter.empty() ? "unnamed_" : c.parameter;
        EXPECT_NE(text.find("total = " + parameter), std::string::npos) << text;
        EXPECT_EQ(text.find("{\n\tlocal float " + parameter) != std::string::npos, c.redeclared) << text;
    }
}

}  // namespace
}  // namespace morlo::recovery
