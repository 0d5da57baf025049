// Types the image leaves out or names with no word of the source are told by uses, and what
// is written builds with fteqcc.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "program/file_source.h"
#include "recovery/source_set.h"
#include "support/image_builder.h"
#include "support/run_capture.h"

namespace morlo::recovery {
namespace {

using test::MarkedImage;
using test::Op;

constexpr std::uint8_t kStringType = 1;
constexpr std::uint8_t kVectorType = 3;
constexpr std::uint8_t kAccessorType = 16;  // FTE's accessor: no word of Debian's fteqcc
constexpr std::uint8_t kSaved = 0x80;
constexpr std::uint16_t kStoreF = 31, kCall1 = 52, kReturn = 1, kParm0 = 4;

std::string AllText(const SourceSet& set) {
    std::string text;
    for (const auto& file : set.files) text += file.text;
    return text;
}

void ExpectFteqccBuilds(const SourceSet& set) {
    if (std::system("command -v fteqcc > /dev/null 2>&1") != 0) GTEST_SKIP() << "no fteqcc";
    test::TempDir dir;
    for (const auto& file : set.files) std::ofstream(dir.Path() / file.path, std::ios::binary) << file.text;
    const std::string line = "cd '" + dir.Path().string() + "' && fteqcc > build.log 2>&1";
    EXPECT_EQ(std::system(line.c_str()), 0) << test::ReadFile(dir.Path() / "build.log") << AllText(set);
}

// Gives the function defined last its one parameter, of `size` words, and, where `ownGlobal`,
// its global.
void OneParameter(test::ImageBuilder& image, std::string_view function, std::int32_t index, std::uint8_t type,
                  std::string_view parameter, std::uint8_t size, bool ownGlobal = true) {
    image.Global(type, parameter);
    image.functions[index].paramCount = 1;
    image.functions[index].paramSizes[0] = size;
    image.functions[index].localCount = size;
    if (ownGlobal) image.FunctionGlobal(function, index);
}

// An accessor method's `this` passed on to a builtin that another call gives a string: both
// are strings, not the void the unknown type used to print as. fteqcc keeps no global for a
// class's method (`strbuf::get`), which is typed alike.
TEST(Signatures, AParameterOfATypeWithNoSourceWordTakesTheTypeOfWhereItIsPassed) {
    for (const bool ownGlobal : {true, false}) {
        SCOPED_TRACE(ownGlobal ? "with a global of its name" : "without a global of its name");
        test::ImageBuilder image = MarkedImage();
        const std::uint16_t name = image.Global(kStringType, "name", static_cast<std::uint32_t>(image.String("abc")), kSaved);
        const std::uint16_t total = image.Float("total", 0, kSaved);
        const std::int32_t builtin = image.Builtin("strlen", "source.qc", 114);
        image.functions[builtin].paramCount = 1;
        image.functions[builtin].paramSizes[0] = 1;
        const std::uint16_t strlen = image.FunctionGlobal("strlen", builtin);
        const std::int32_t named =
            image.Function("named", "source.qc", {Op(kStoreF, name, kParm0), Op(kCall1, strlen), Op(kStoreF, kReturn, total)});
        image.FunctionGlobal("named", named);
        const auto self = static_cast<std::uint16_t>(image.globals.size());
        const std::int32_t measure =
            image.Function("measure", "source.qc", {Op(kStoreF, self, kParm0), Op(kCall1, strlen), Op(kStoreF, kReturn, total)});
        OneParameter(image, "measure", measure, kAccessorType, "this", 1, ownGlobal);

        const SourceSet set = DecompileProgram(program::LoadProgram(program::MemorySource(image.Bytes())));
        const std::string text = AllText(set);
        EXPECT_NE(text.find("float(string p0) strlen = #114;"), std::string::npos) << text;
        EXPECT_NE(text.find("void(string this) measure =\n{\n\ttotal = strlen(this);\n};"), std::string::npos) << text;
        ExpectFteqccBuilds(set);
    }
}

// A field global of fteqcc's own (an array of fields has one per element) holds what the field
// set into it holds, and so does what a function returning it returns; a load through that
// function reads a string, which a function returning it and FALSE returns.
TEST(Signatures, AFieldGlobalWithoutAFieldOfItsNameHoldsWhatIsSetIntoIt) {
    constexpr std::uint8_t kFieldType = 5, kEntityType = 4;
    constexpr std::uint16_t kLoadF = 24, kStoreFld = 35, kReturnOp = 43, kIfNot = 50, kCall0 = 51;
    test::ImageBuilder image = MarkedImage();
    image.Field(kStringType, "noise", 0);
    image.entityFields = 1;
    const std::uint16_t noise = image.Global(kFieldType, "noise", 0);
    const std::uint16_t held = image.Global(kFieldType, "held", 0, kSaved);
    const std::uint16_t chosen = image.Float("chosen", 0, kSaved);
    const std::uint16_t zero = image.Float("FALSE", 0);
    image.FunctionGlobal("keep", image.Function("keep", "source.qc", {Op(kStoreFld, noise, held)}));
    const std::uint16_t get = image.FunctionGlobal("get", image.Function("get", "source.qc", {Op(kReturnOp, held)}));
    const auto e = static_cast<std::uint16_t>(image.globals.size());
    const auto loaded = static_cast<std::uint16_t>(e + 1);
    const std::int32_t read = image.Function("read", "source.qc",
                                             {Op(kIfNot, chosen, test::Distance(2)), Op(kReturnOp, zero), Op(kCall0, get),
                                              Op(kLoadF, e, kReturn, loaded), Op(kReturnOp, loaded)});
    OneParameter(image, "read", read, kEntityType, "e", 1, false);
    image.Temp();
    image.FunctionGlobal("read", read);

    const SourceSet set = DecompileProgram(program::LoadProgram(program::MemorySource(image.Bytes())));
    const std::string text = AllText(set);
    EXPECT_NE(text.find(".string held;"), std::string::npos) << text;
    EXPECT_NE(text.find(".string get() ="), std::string::npos) << text;
    EXPECT_NE(text.find("string(entity e) read ="), std::string::npos) << text;
    ExpectFteqccBuilds(set);
}

// A function parameter is written with what its calls pass and read, not as a bare void().
TEST(Signatures, AFunctionParameterTakesTheTypeItsCallsTell) {
    constexpr std::uint8_t kEntityType = 4, kFunctionType = 6;
    constexpr std::uint16_t kCall2 = 53, kParm1 = 7;
    test::ImageBuilder image = MarkedImage();
    const std::uint16_t self = image.Global(kEntityType, "self");
    const std::uint16_t total = image.Float("total", 0, kSaved);
    const auto h = static_cast<std::uint16_t>(image.globals.size());
    const std::int32_t visit = image.Function(
        "visit", "source.qc", {Op(kStoreF, self, kParm0), Op(kStoreF, self, kParm1), Op(kCall2, h), Op(kStoreF, kReturn, total)});
    OneParameter(image, "visit", visit, kFunctionType, "h", 1);

    const SourceSet set = DecompileProgram(program::LoadProgram(program::MemorySource(image.Bytes())));
    const std::string text = AllText(set);
    EXPECT_NE(text.find("void(float(entity p0, entity p1) h) visit ="), std::string::npos) << text;
    ExpectFteqccBuilds(set);
}

// fteqcc passes a word with STORE_F and may leave out a vector parameter's `_x`: the word read
// is `_x`, and a builtin whose record tells no sizes takes a float there.
TEST(Signatures, AVectorsFirstWordPassedAloneIsItsXComponent) {
    test::ImageBuilder image = MarkedImage();
    const std::int32_t builtin = image.Builtin("WriteAngle", "source.qc", 57);
    image.functions[builtin].paramCount = 1;  // sizes left 0, as fteqcc writes a builtin's
    const std::uint16_t writeAngle = image.FunctionGlobal("WriteAngle", builtin);
    const auto value = static_cast<std::uint16_t>(image.globals.size());
    const std::int32_t write = image.Function(
        "write", "source.qc",
        {Op(kStoreF, value, kParm0), Op(kCall1, writeAngle), Op(kStoreF, value + 2, kParm0), Op(kCall1, writeAngle)});
    OneParameter(image, "write", write, kVectorType, "value", 3);  // with no definitions for its components

    const SourceSet set = DecompileProgram(program::LoadProgram(program::MemorySource(image.Bytes())));
    const std::string text = AllText(set);
    EXPECT_NE(text.find("void(float p0) WriteAngle = #57;"), std::string::npos) << text;
    EXPECT_NE(text.find("void(vector value) write =\n{\n\tWriteAngle(value_x);\n\tWriteAngle(value_z);\n};"),
              std::string::npos)
        << text;
    ExpectFteqccBuilds(set);
}

// Where other calls pass the whole vector, a call that passes only its first word passes it
// whole too: no source spells a float where the builtin takes a vector.
TEST(Signatures, AVectorsFirstWordPassedWhereOtherCallsPassItWholeIsTheVector) {
    constexpr std::uint16_t kStoreV = 32;
    test::ImageBuilder image = MarkedImage();
    const std::int32_t builtin = image.Builtin("place", "source.qc", 2);
    image.functions[builtin].paramCount = 1;  // sizes left 0, as fteqcc writes a builtin's
    const std::uint16_t place = image.FunctionGlobal("place", builtin);
    const std::uint16_t spot = image.Vector("spot", 1, 2, 3, kSaved);
    image.FunctionGlobal("whole", image.Function("whole", "source.qc", {Op(kStoreV, spot, kParm0), Op(kCall1, place)}));
    image.FunctionGlobal("first", image.Function("first", "source.qc", {Op(kStoreF, spot, kParm0), Op(kCall1, place)}));

    const SourceSet set = DecompileProgram(program::LoadProgram(program::MemorySource(image.Bytes())));
    const std::string text = AllText(set);
    EXPECT_NE(text.find("void(vector p0) place = #2;"), std::string::npos) << text;
    EXPECT_EQ(text.find("spot_x"), std::string::npos) << text;
    ExpectFteqccBuilds(set);
}

// A builtin called with fewer arguments first: a later call tells the parameters past them.
TEST(Signatures, ALaterCallWithMoreArgumentsTellsTheParametersPastTheFirstCalls) {
    constexpr std::uint8_t kEntityType = 4;
    constexpr std::uint16_t kCall2 = 53, kCall3 = 54, kParm1 = 7, kParm2 = 10;
    test::ImageBuilder image = MarkedImage();
    const std::uint16_t self = image.Global(kEntityType, "self");
    const std::uint16_t hello = image.Global(kStringType, "IMMEDIATE", static_cast<std::uint32_t>(image.String("hi")));
    const std::int32_t builtin = image.Builtin("centerprint", "source.qc", 73);
    image.functions[builtin].paramCount = 3;  // sizes left 0, as fteqcc writes a builtin's
    const std::uint16_t centerprint = image.FunctionGlobal("centerprint", builtin);
    image.FunctionGlobal("tell", image.Function("tell", "source.qc",
                                                {Op(kStoreF, self, kParm0), Op(kStoreF, hello, kParm1), Op(kCall2, centerprint),
                                                 Op(kStoreF, self, kParm0), Op(kStoreF, hello, kParm1),
                                                 Op(kStoreF, hello, kParm2), Op(kCall3, centerprint)}));

    const SourceSet set = DecompileProgram(program::LoadProgram(program::MemorySource(image.Bytes())));
    const std::string text = AllText(set);
    EXPECT_NE(text.find("void(entity p0, string p1, string p2) centerprint = #73;"), std::string::npos) << text;
    ExpectFteqccBuilds(set);
}

// Newer fteqcc's builtins take strings and vectors in one parameter, each copied whole: calls
// that pass a vector and a word of another type than float there tell a variant, in either
// order. Debian's fteqcc records a variant's size as one word and copies a string with STORE_F.
TEST(Signatures, CallsPassingAVectorAndAStringInOneParameterTellAVariant) {
    constexpr std::uint16_t kStoreV = 32, kCall2 = 53, kParm1 = 7;
    struct Case {
        const char* name;
        bool vectorFirst;
        std::uint8_t recordedSize;  // of the parameter, in the builtin's record
        std::uint16_t stringStore;
    };
    for (const Case& c : {Case{"vector first", true, 0, kStoreV}, Case{"string first", false, 0, kStoreV},
                          Case{"as Debian's fteqcc writes it", true, 1, kStoreF}}) {
        SCOPED_TRACE(c.name);
        test::ImageBuilder image = MarkedImage();
        const std::int32_t builtin = image.Builtin("hash_add", "source.qc", 289);
        image.functions[builtin].paramCount = 2;
        image.functions[builtin].paramSizes = {c.recordedSize, c.recordedSize};
        const std::uint16_t hashAdd = image.FunctionGlobal("hash_add", builtin);
        const std::uint16_t key = image.ImmediateString("size");
        const std::uint16_t text = image.ImmediateString("0 0 0 0");
        const std::uint16_t vector = image.Vector("IMMEDIATE", 1, 2, 3);
        std::vector<image::Statement> passVector = {Op(kStoreF, key, kParm0), Op(kStoreV, vector, kParm1), Op(kCall2, hashAdd)};
        std::vector<image::Statement> passText = {Op(kStoreF, key, kParm0), Op(c.stringStore, text, kParm1), Op(kCall2, hashAdd)};
        std::vector<image::Statement> code = c.vectorFirst ? passVector : passText;
        for (const auto& s : c.vectorFirst ? passText : passVector) code.push_back(s);
        image.FunctionGlobal("fill", image.Function("fill", "source.qc", code));

        const SourceSet set = DecompileProgram(program::LoadProgram(program::MemorySource(image.Bytes())));
        const std::string all = AllText(set);
        EXPECT_NE(all.find("void(string p0, __variant p1) hash_add = #289;"), std::string::npos) << all;
        EXPECT_NE(all.find("hash_add(\"size\", '1 2 3');"), std::string::npos) << all;
        ExpectFteqccBuilds(set);
    }
}

// Debian's fteqcc gives a __variant parameter type 9, which it reads back as no other word.
TEST(Signatures, AParameterOfDebiansVariantTypeIsAVariant) {
    constexpr std::uint8_t kOlderVariantType = 9;
    test::ImageBuilder image = MarkedImage();
    const std::int32_t take = image.Function("take", "source.qc", {});
    OneParameter(image, "take", take, kOlderVariantType, "node", 1);

    const SourceSet set = DecompileProgram(program::LoadProgram(program::MemorySource(image.Bytes())));
    const std::string text = AllText(set);
    EXPECT_NE(text.find("void(__variant node) take ="), std::string::npos) << text;
    ExpectFteqccBuilds(set);
}

// fteqcc reads a function that returns a field only with its name before its parameters.
TEST(Signatures, AFunctionReturningAFieldIsWrittenWithItsNameBeforeItsParameters) {
    constexpr std::uint8_t kEntityType = 4, kFieldType = 5;
    constexpr std::uint16_t kReturnOp = 43;
    test::ImageBuilder image = MarkedImage();
    image.Field(kEntityType, "enemy", 0);
    const std::uint16_t enemy = image.Global(kFieldType, "enemy", 0);
    image.entityFields = 1;
    const std::uint16_t pick = image.FunctionGlobal("pick", image.Function("pick", "source.qc", {Op(kReturnOp, enemy)}));
    // The plain form keeps the result in a local of the field's type; `a * b + a` computed
    // with the sum's operands the other way round makes it plain.
    constexpr std::uint16_t kMulF = 1, kAddF = 6, kStoreField = 35, kCall0 = 51;
    const std::uint16_t a = image.Float("a", 0, kSaved), b = image.Float("b", 0, kSaved);
    const std::uint16_t kept = image.Temp(), product = image.Temp(), sum = image.Temp();
    image.FunctionGlobal("keep", image.Function("keep", "source.qc",
                                                {Op(kCall0, pick), Op(kStoreField, kReturn, kept), Op(kMulF, a, b, product),
                                                 Op(kAddF, a, product, sum), Op(kStoreF, sum, a)}));

    const SourceSet set = DecompileProgram(program::LoadProgram(program::MemorySource(image.Bytes())));
    const std::string text = AllText(set);
    EXPECT_NE(text.find(".entity pick() =\n{\n\treturn enemy;\n};"), std::string::npos) << text;
    EXPECT_NE(text.find("\tlocal .entity tmp"), std::string::npos) << text;
    ExpectFteqccBuilds(set);
}

// A struct shares its first member's slot and has no word of the source: what is returned
// from there is the member, and the function returns its type.
TEST(Signatures, AStructsSlotIsReadAsItsFirstMember) {
    constexpr std::uint8_t kStructType = 14;
    constexpr std::uint16_t kReturnOp = 43;
    test::ImageBuilder image = MarkedImage();
    const std::uint16_t pair = image.Temp();
    image.Define(pair, kStructType, "pair");
    image.Define(pair, kStringType | (kSaved << 8), "pair_name");
    image.globals[pair] = static_cast<std::uint32_t>(image.String("first"));
    image.FunctionGlobal("name", image.Function("name", "s.qc", {Op(kReturnOp, pair)}));

    const SourceSet set = DecompileProgram(program::LoadProgram(program::MemorySource(image.Bytes())));
    EXPECT_NE(AllText(set).find("string() name =\n{\n\treturn pair_name;\n};"), std::string::npos) << AllText(set);
    ExpectFteqccBuilds(set);
}

}  // namespace
}  // namespace morlo::recovery
