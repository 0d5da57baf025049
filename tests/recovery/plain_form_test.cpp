// The plain form: a function the exact form refuses is written one instruction a statement,
// its temporaries as locals of its own, and Debian's fteqcc builds it into code that
// decompiles to the same text again.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "program/file_source.h"
#include "recovery/source_set.h"
#include "support/image_builder.h"
#include "support/run_capture.h"

namespace morlo::recovery {
namespace {

namespace fs = std::filesystem;
using test::Op;

constexpr std::uint8_t kFloatType = 2;
constexpr std::uint8_t kEntityType = 4;
constexpr std::uint8_t kFieldType = 5;
constexpr std::uint8_t kSaved = 0x80;  // the definition's flag, in its high byte
constexpr std::uint16_t kParm0 = 4;
constexpr std::uint16_t kParm1 = 7;
constexpr std::uint16_t kReturn = 1;
constexpr std::uint16_t kMulF = 1, kAddF = 6, kSubF = 8, kAddress = 30, kStoreF = 31, kStorePointerF = 37;
constexpr std::uint16_t kCall0 = 51, kCall1 = 52, kCall2 = 53;

program::Program Load(const std::vector<std::uint8_t>& bytes) {
    return program::LoadProgram(program::MemorySource(bytes));
}

std::string AllText(const SourceSet& set) {
    std::string text;
    for (const auto& file : set.files) text += file.text;
    return text;
}

// The text from `first` to the end of that function.
std::string FunctionText(const SourceSet& set, const std::string& first) {
    const std::string text = AllText(set);
    const std::size_t begin = text.find(first);
    if (begin == std::string::npos) return "";
    return text.substr(begin, text.find("};\n", begin) + 3 - begin);
}

// What fteqcc builds from the source in a scratch directory, decompiled; fails the test when
// fteqcc refuses it.
SourceSet RebuiltAndDecompiled(const SourceSet& set) {
    test::TempDir dir;
    for (const auto& file : set.files) std::ofstream(dir.Path() / file.path, std::ios::binary) << file.text;
    const std::string line = "cd '" + dir.Path().string() + "' && fteqcc > build.log 2>&1";
    EXPECT_EQ(std::system(line.c_str()), 0) << test::ReadFile(dir.Path() / "build.log");
    return DecompileProgram(program::LoadProgram(program::FileSource((dir.Path() / "progs.dat").string())));
}

bool HasFteqcc() { return std::system("command -v fteqcc > /dev/null 2>&1") == 0; }

// A builtin taking `params` floats.
std::int32_t Builtin(test::ImageBuilder& image, std::string_view name, std::int32_t number, int params) {
    const std::int32_t function = image.Builtin(name, "plain.qc", number);
    image.functions[function].paramCount = params;
    for (int p = 0; p < params; ++p) image.functions[function].paramSizes[p] = 1;
    return function;
}

// Globals a, b, c and the system's markers; the caller adds functions.
struct Fixture {
    test::ImageBuilder image;
    std::uint16_t a, b, c;
    Fixture() {
        image.statements.push_back({});  // statement 0 starts no function
        image.Global(0, "end_sys_globals");
        image.Global(0, "end_sys_fields");
        a = image.Float("a", 0, kSaved);
        b = image.Float("b", 0, kSaved);
        c = image.Float("c", 0, kSaved);
    }
};

// `c = b * c - (a + b)` with the sum computed first: no expression spells that order.
std::vector<image::Statement> OperandsOutOfOrder(Fixture& f) {
    const std::uint16_t sum = f.image.Temp(), product = f.image.Temp(), difference = f.image.Temp();
    return {Op(kAddF, f.a, f.b, sum), Op(kMulF, f.b, f.c, product), Op(kSubF, product, sum, difference),
            Op(kStoreF, difference, f.c)};
}

TEST(PlainForm, ARefusedFunctionIsWrittenOneInstructionAStatementAndCountedWithAWarning) {
    Fixture f;
    f.image.FunctionGlobal("refused", f.image.Function("refused", "plain.qc", OperandsOutOfOrder(f)));
    const SourceSet set = DecompileProgram(Load(f.image.Bytes()));
    EXPECT_EQ(set.plainFunctions, 1u);
    ASSERT_EQ(set.warnings.size(), 1u);
    EXPECT_NE(set.warnings[0].find("function refused"), std::string::npos) << set.warnings[0];
    EXPECT_NE(set.warnings[0].find("plain form"), std::string::npos) << set.warnings[0];
    EXPECT_EQ(FunctionText(set, "void() refused ="),
              "void() refused =\n{\n"
              "\tlocal float tmp1;\n\tlocal float tmp2;\n\tlocal float tmp3;\n"
              "\ttmp1 = a + b;\n\ttmp2 = b * c;\n\ttmp3 = tmp2 - tmp1;\n\tc = tmp3;\n"
              "};\n");
    if (!HasFteqcc()) GTEST_SKIP() << "no fteqcc";
    const SourceSet again = RebuiltAndDecompiled(set);
    EXPECT_EQ(again.plainFunctions, 0u);
    EXPECT_EQ(AllText(again), AllText(set));
}

// Temporaries whose rebuild keeps them in locals of their names, read back as the same text:
// a function called through one is typed by that call, a vector's first word is tested as its
// `_x`, and one first met inside a loop stays declared before it. A `!` that only the next
// test reads is tested itself: fteqcc would leave out its store. A call's result stored
// straight into a variable needs none.
TEST(PlainForm, TemporariesReadAsTheLocalsTheRebuildMakesOfThem) {
    constexpr std::uint8_t kFunctionType = 6, kVectorType = 3;
    constexpr std::uint16_t kGeF = 21, kLoadV = 25, kLoadFunction = 29, kStoreEntity = 34, kNotF = 44, kIfNot = 50,
                            kGoto = 61, kAndF = 62;
    Fixture f;
    const std::uint16_t self = f.image.Global(kEntityType, "self");
    f.image.Field(kFunctionType, "react", 0);
    f.image.Field(kVectorType, "origin", 1);
    const std::uint16_t react = f.image.Global(kFieldType, "react", 0);
    const std::uint16_t origin = f.image.Global(kFieldType, "origin", 1);
    f.image.entityFields = 4;
    const std::uint16_t called = f.image.Temp(), spot = f.image.Temp();
    f.image.Temp();
    f.image.Temp();
    const std::uint16_t test = f.image.Temp(), negation = f.image.Temp();
    const std::uint16_t pick = f.image.FunctionGlobal("pick", Builtin(f.image, "pick", 7, 0));
    const struct {
        std::string name;
        std::vector<image::Statement> code;
        std::string text;
    } cases[] = {
        {"call",
         {Op(kLoadFunction, self, react, called), Op(kIfNot, called, test::Distance(4)), Op(kStoreEntity, self, kParm0),
          Op(kStoreF, f.a, kParm1), Op(kCall2, called)},
         "\tlocal void(entity p0, float p1) tmp1;\n"},
        {"word", {Op(kLoadV, self, origin, spot), Op(kAndF, f.a, f.b, spot), Op(kIfNot, spot, test::Distance(2)),
                  Op(kStoreF, f.b, f.a)},
         "\ttmp1_x = (a && b);\n\tif (tmp1_x)\n"},
        {"loop", {Op(kGeF, f.a, f.b, test), Op(kIfNot, test, test::Distance(3)), Op(kSubF, f.a, f.b, f.a),
                  Op(kGoto, test::Distance(-3))},
         "\tlocal float tmp1;\n\tlocal float tmp2;\n\tlocal float tmp3;\n\tlocal float tmp4;\n\twhile (1)\n"},
        {"not", {Op(kNotF, f.a, 0, negation), Op(kIfNot, negation, test::Distance(2)), Op(kStoreF, f.b, f.a)},
         "\tif (!a)\n\t{\n\t\ta = b;\n"},
        {"result", {Op(kCall0, pick), Op(kStoreF, kReturn, f.a)}, "\ta = pick();\n"},
    };
    for (const auto& c : cases) {
        std::vector<image::Statement> code = c.code;
        for (const auto& s : OperandsOutOfOrder(f)) code.push_back(s);
        f.image.FunctionGlobal(c.name, f.image.Function(c.name, "plain.qc", code));
    }
    const SourceSet set = DecompileProgram(Load(f.image.Bytes()));
    EXPECT_EQ(set.plainFunctions, 5u);
    for (const auto& c : cases)
        EXPECT_NE(FunctionText(set, "void() " + c.name + " =").find(c.text), std::string::npos) << AllText(set);
    if (!HasFteqcc()) GTEST_SKIP() << "no fteqcc";
    EXPECT_EQ(AllText(RebuiltAndDecompiled(set)), AllText(set));
}

// Values that a call between could change go through locals of their own: the entity of a
// place stored into after a call, and an argument stored before another call runs. A global
// already named tmp1 moves the first temporary's name aside. Rebuilt, the code is exact.
TEST(PlainForm, WhatACallCouldChangeIsKeptInALocalBeforeTheCall) {
    Fixture f;
    const std::uint16_t named = f.image.Float("tmp1", 0, kSaved);
    const std::uint16_t self = f.image.Global(kEntityType, "self");
    f.image.Field(kFloatType, "health", 0);
    const std::uint16_t health = f.image.Global(kFieldType, "health", 0);
    f.image.entityFields = 1;
    const std::uint16_t g = f.image.FunctionGlobal("g", Builtin(f.image, "g", 1, 1));
    const std::uint16_t k = f.image.FunctionGlobal("k", Builtin(f.image, "k", 2, 0));
    const std::uint16_t h = f.image.FunctionGlobal("h", Builtin(f.image, "h", 3, 2));
    const std::uint16_t place = f.image.Temp();
    std::vector<image::Statement> code = {
        Op(kAddress, self, health, place), Op(kStoreF, named, kParm0), Op(kCall1, g),
        Op(kStorePointerF, kReturn, place),  // self.health = g(tmp1), self taken before the call
        Op(kStoreF, f.b, kParm0), Op(kCall0, k), Op(kStoreF, kReturn, kParm1),
        Op(kCall2, h),  // h(b, k()), b read before the call
    };
    for (const auto& s : OperandsOutOfOrder(f)) code.push_back(s);
    f.image.FunctionGlobal("calls", f.image.Function("calls", "plain.qc", code));
    const SourceSet set = DecompileProgram(Load(f.image.Bytes()));
    EXPECT_EQ(set.plainFunctions, 1u);
    const std::string text = FunctionText(set, "void() calls =");
    EXPECT_NE(text.find("{\n\tlocal entity tmp1_;\n\tlocal float tmp2;\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\ttmp1_ = self;\n\ttmp2 = g(tmp1);\n\ttmp1_.health = tmp2;\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\ttmp3 = b;\n\ttmp4 = k();\n\th(tmp3, tmp4);\n"), std::string::npos) << text;
    if (!HasFteqcc()) GTEST_SKIP() << "no fteqcc";
    // fteqcc allocates a temporary among these locals for the field store, which moves where
    // the rebuilt image's locals are declared: only the build is checked here.
    EXPECT_EQ(RebuiltAndDecompiled(set).plainFunctions, 0u);
}

// STATE after other code: Debian's fteqcc has no statement for it, so the plain form writes
// what it does. Without the names or the 0.1 to spell that, the rest is written, with a warning.
TEST(PlainForm, AFrameSetInTheMiddleIsWrittenAsTheAssignmentsItMakes) {
    constexpr std::uint8_t kFunctionType = 6;
    constexpr std::uint16_t kState = 60;
    for (const bool tenth : {true, false}) {
        SCOPED_TRACE(tenth ? "with 0.1" : "without 0.1");
        Fixture f;
        f.image.Global(kEntityType, "self");
        f.image.Float("time", 0);
        f.image.Field(kFloatType, "nextthink", 0);
        f.image.Field(kFloatType, "frame", 1);
        f.image.Field(kFunctionType, "think", 2);
        f.image.Global(kFieldType, "nextthink", 0);
        f.image.Global(kFieldType, "frame", 1);
        f.image.Global(kFieldType, "think", 2);
        f.image.entityFields = 3;
        if (tenth) f.image.ImmediateFloat(0.1f);
        const std::uint16_t five = f.image.ImmediateFloat(5), one = f.image.ImmediateFloat(1);
        const std::uint16_t next = f.image.FunctionGlobal("next", f.image.Function("next", "plain.qc", {}));
        f.image.FunctionGlobal("walk", f.image.Function("walk", "plain.qc", {Op(kStoreF, one, f.a), Op(kState, five, next)}));
        const SourceSet set = DecompileProgram(Load(f.image.Bytes()));
        EXPECT_EQ(set.plainFunctions, 1u);
        const std::string text = FunctionText(set, "void() walk =");
        if (!tenth) {
            EXPECT_EQ(text, "void() walk =\n{\n\ta = 1;\n};\n");
            const bool warned = std::any_of(set.warnings.begin(), set.warnings.end(), [](const std::string& w) {
                return w.find("function walk") != std::string::npos && w.find("sets a frame") != std::string::npos;
            });
            EXPECT_TRUE(warned);
            continue;
        }
        EXPECT_EQ(text, "void() walk =\n{\n\ta = 1;\n\tself.nextthink = time + 0.1;\n\tself.frame = 5;\n"
                        "\tself.think = next;\n};\n");
        if (HasFteqcc()) {
            EXPECT_EQ(RebuiltAndDecompiled(set).plainFunctions, 0u);
        }
    }
}

// fteqcc copies a word of any type with STORE_F: a call's result copied on, before the
// callee's signature tells it is a string, is a string in each local it goes through.
TEST(PlainForm, ACallsResultCopiedByWordsTakesTheCalleesType) {
    constexpr std::uint8_t kStringType = 1;
    constexpr std::uint16_t kReturnOp = 43;
    Fixture f;
    const std::uint16_t word = f.image.Global(kStringType, "word", static_cast<std::uint32_t>(f.image.String("x")), kSaved);
    const std::uint16_t name = f.image.FunctionGlobal("name", f.image.Function("name", "plain.qc", {Op(kReturnOp, word)}));
    const std::uint16_t say = f.image.FunctionGlobal("say", Builtin(f.image, "say", 1, 1));
    const std::uint16_t first = f.image.Temp(), second = f.image.Temp();
    std::vector<image::Statement> code = {Op(kCall0, name), Op(kStoreF, kReturn, first), Op(kStoreF, first, second),
                                          Op(kStoreF, second, kParm0), Op(kCall1, say)};
    for (const auto& s : OperandsOutOfOrder(f)) code.push_back(s);
    f.image.FunctionGlobal("show", f.image.Function("show", "plain.qc", code));
    const SourceSet set = DecompileProgram(Load(f.image.Bytes()));
    EXPECT_EQ(set.plainFunctions, 1u);
    const std::string text = FunctionText(set, "void() show =");
    EXPECT_NE(text.find("\tlocal string tmp1;\n\tlocal string tmp2;\n\tlocal string tmp3;\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\ttmp1 = name();\n\ttmp2 = tmp1;\n\ttmp3 = tmp2;\n\tsay(tmp3);\n"), std::string::npos) << text;
    if (!HasFteqcc()) GTEST_SKIP() << "no fteqcc";
    RebuiltAndDecompiled(set);
}

// A call's result stored straight into a name is assigned to it: a local of the plain form's
// between would be a copy more in the rebuild, and kept again by its decompile.
TEST(PlainForm, ACallsResultStoredIntoANameIsAssignedToIt) {
    Fixture f;
    const std::uint16_t roll = f.image.FunctionGlobal("roll", Builtin(f.image, "roll", 7, 0));
    std::vector<image::Statement> code = {Op(kCall0, roll), Op(kStoreF, kReturn, f.a)};
    for (const auto& s : OperandsOutOfOrder(f)) code.push_back(s);
    f.image.FunctionGlobal("show", f.image.Function("show", "plain.qc", code));
    const SourceSet set = DecompileProgram(Load(f.image.Bytes()));
    EXPECT_EQ(set.plainFunctions, 1u);
    const std::string text = FunctionText(set, "void() show =");
    EXPECT_NE(text.find("\ta = roll();\n\ttmp1 = a + b;\n"), std::string::npos) << text;
    if (!HasFteqcc()) GTEST_SKIP() << "no fteqcc";
    EXPECT_EQ(AllText(RebuiltAndDecompiled(set)), AllText(set));
}

// Newer fteqcc stores a word of any type through a pointer with STOREP_F too: the entity kept
// in a local goes into the field as the entity it is.
TEST(PlainForm, AWordStoredThroughAPointerKeepsItsType) {
    constexpr std::uint16_t kLoadEntity = 27;
    Fixture f;
    const std::uint16_t self = f.image.Global(kEntityType, "self");
    f.image.Field(kEntityType, "owner", 0);
    const std::uint16_t owner = f.image.Global(kFieldType, "owner", 0);
    f.image.entityFields = 1;
    const std::uint16_t kept = f.image.Temp(), place = f.image.Temp();
    std::vector<image::Statement> code = {Op(kLoadEntity, self, owner, kept), Op(kAddress, self, owner, place),
                                          Op(kStorePointerF, kept, place)};
    for (const auto& s : OperandsOutOfOrder(f)) code.push_back(s);
    f.image.FunctionGlobal("own", f.image.Function("own", "plain.qc", code));
    const SourceSet set = DecompileProgram(Load(f.image.Bytes()));
    EXPECT_EQ(set.plainFunctions, 1u);
    const std::string text = FunctionText(set, "void() own =");
    EXPECT_NE(text.find("\tlocal entity tmp1;\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\ttmp1 = self.owner;\n\tself.owner = tmp1;\n"), std::string::npos) << text;
    if (!HasFteqcc()) GTEST_SKIP() << "no fteqcc";
    RebuiltAndDecompiled(set);
}

// fteqcc's RAND0 leaves its result in c: the plain form reads it from the local it wrote.
TEST(PlainForm, ARandomNumberLeftInItsResultSlotIsReadFromThere) {
    constexpr std::uint16_t kRandom0 = 92;
    Fixture f;
    const std::uint16_t drawn = f.image.Temp(), sum = f.image.Temp();
    std::vector<image::Statement> code = {Op(kRandom0, 0, 0, drawn), Op(kAddF, f.a, drawn, sum), Op(kStoreF, sum, f.b)};
    for (const auto& s : OperandsOutOfOrder(f)) code.push_back(s);
    f.image.FunctionGlobal("roll", f.image.Function("roll", "plain.qc", code));
    const SourceSet set = DecompileProgram(Load(f.image.Bytes()));
    EXPECT_EQ(set.plainFunctions, 1u);
    const std::string text = FunctionText(set, "void() roll =");
    EXPECT_NE(text.find("\ttmp1 = random();\n\ttmp2 = a + tmp1;\n\tb = tmp2;\n"), std::string::npos) << text;
}

constexpr std::uint8_t kPointerType = 7;
constexpr std::uint8_t kIntegerType = 8;

// Debian's fteqcc adds an index to a pointer as bytes and stores through no pointer of its
// own temporaries: both instructions go to its assembler, in the plain form either way.
TEST(PlainForm, APointerPlusAnIndexIsWrittenForTheAssembler) {
    constexpr std::uint8_t kStringType = 1;
    constexpr std::uint16_t kStorePointerS = 39, kAddPointer = 144;
    for (const bool plain : {false, true}) {
        SCOPED_TRACE(plain ? "plain" : "exact");
        Fixture f;
        const std::uint16_t p = f.image.Global(kPointerType, "p", 0, kSaved);
        const std::uint16_t one = f.image.Global(kIntegerType, "one", 1);
        const std::uint16_t x = f.image.Global(kStringType, "IMMEDIATE", static_cast<std::uint32_t>(f.image.String("x")));
        const std::uint16_t place = f.image.Temp();
        std::vector<image::Statement> code = {Op(kAddPointer, p, one, place), Op(kStorePointerS, x, place)};
        if (plain)
            for (const auto& s : OperandsOutOfOrder(f)) code.push_back(s);
        f.image.FunctionGlobal("put", f.image.Function("put", "plain.qc", code));
        const SourceSet set = DecompileProgram(Load(f.image.Bytes()));
        EXPECT_EQ(set.plainFunctions, 1u);
        EXPECT_NE(FunctionText(set, "void() put =").find("\tasm ARRAY_OFS p one tmp1;\n\tasm STOREP_S \"x\" tmp1;\n"),
                  std::string::npos)
            << AllText(set);
    }
}

// fortressone's `e.ptr[f]`: the pointer read from the field and the index made an int each go
// into a local of their own type; the field of pointers and the offset are the assembler's.
TEST(PlainForm, IntsAndPointersAreKeptInLocalsOfTheirType) {
    constexpr std::uint16_t kFloatToInt = 123, kLoadPointerField = 153, kLoadPointerFloat = 154;
    Fixture f;
    const std::uint16_t e = f.image.Global(kEntityType, "e", 0, kSaved);
    f.image.Field(kPointerType, "ptr", 0);
    const std::uint16_t ptr = f.image.Global(kFieldType, "ptr", 0);
    f.image.entityFields = 1;
    const std::uint16_t pointer = f.image.Temp(), index = f.image.Temp(), value = f.image.Temp();
    std::vector<image::Statement> code = {Op(kLoadPointerField, e, ptr, pointer), Op(kFloatToInt, f.a, 0, index),
                                          Op(kLoadPointerFloat, pointer, index, value), Op(kStoreF, value, f.b)};
    for (const auto& s : OperandsOutOfOrder(f)) code.push_back(s);
    f.image.FunctionGlobal("read", f.image.Function("read", "plain.qc", code));
    const SourceSet set = DecompileProgram(Load(f.image.Bytes()));
    EXPECT_EQ(set.plainFunctions, 1u);
    const std::string text = FunctionText(set, "void() read =");
    EXPECT_NE(text.find("\tlocal __variant* tmp1;\n\tlocal int tmp2;\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\tasm INDIRECT_P e ptr tmp1;\n\ttmp2 = (int)a;\n\tasm LOADP_F tmp1 tmp2 tmp3;\n\tb = tmp3;\n"),
              std::string::npos)
        << text;
}

// fteqcc keeps a vector local with no definition in slots of the code's own, written whole or
// by its words: one vector local, its words its components, each argument as its store's size
// tells. A parameter no definition names, only tested and passed on, is what its callers pass.
TEST(PlainForm, AVectorKeptInSlotsOfItsOwnIsOneLocalAndAnUnnamedParameterIsWhatCallersPass) {
    constexpr std::uint8_t kStringType = 1;
    constexpr std::uint16_t kStoreV = 32, kIfNot = 50;
    Fixture f;
    const std::uint16_t v = f.image.Vector("v", 1, 2, 3, kSaved);
    const std::uint16_t zero = f.image.ImmediateFloat(0);
    const std::uint16_t hello = f.image.Global(kStringType, "IMMEDIATE", static_cast<std::uint32_t>(f.image.String("hi")));
    const std::int32_t look = Builtin(f.image, "look", 1, 1);
    f.image.functions[look].paramSizes[0] = 3;
    const std::uint16_t lookSlot = f.image.FunctionGlobal("look", look);
    const std::uint16_t say = f.image.FunctionGlobal("say", Builtin(f.image, "say", 2, 1));
    const std::uint16_t spot = f.image.Temp();
    f.image.Temp();
    f.image.Temp();
    const std::uint16_t built = f.image.Temp();
    f.image.Temp();
    f.image.Temp();
    std::vector<image::Statement> code = {
        Op(kStoreV, v, spot),      Op(kStoreF, zero, spot + 2), Op(kStoreV, spot, kParm0), Op(kCall1, lookSlot),
        Op(kStoreF, spot, kParm0), Op(kCall1, say),             Op(kStoreF, f.a, built),   Op(kStoreF, f.b, built + 1),
        Op(kStoreF, f.c, built + 2), Op(kStoreV, built, kParm0), Op(kCall1, lookSlot)};
    for (const auto& s : OperandsOutOfOrder(f)) code.push_back(s);
    f.image.FunctionGlobal("words", f.image.Function("words", "plain.qc", code));
    const std::vector<image::Statement> refused = OperandsOutOfOrder(f);
    const std::uint16_t show = f.image.FunctionGlobal("show", Builtin(f.image, "show", 3, 1));
    const auto message = static_cast<std::uint16_t>(f.image.globals.size());
    code = {Op(kIfNot, message, test::Distance(3)), Op(kStoreF, message, kParm0), Op(kCall1, show)};
    code.insert(code.end(), refused.begin(), refused.end());
    const std::int32_t tell = f.image.Function("tell", "plain.qc", code);
    f.image.Temp();  // the parameter's slot
    f.image.functions[tell].paramCount = 1;
    f.image.functions[tell].paramSizes[0] = 1;
    f.image.functions[tell].localCount = 1;
    const std::uint16_t tellSlot = f.image.FunctionGlobal("tell", tell);
    f.image.FunctionGlobal("caller", f.image.Function("caller", "plain.qc", {Op(kStoreF, hello, kParm0), Op(kCall1, tellSlot)}));

    const SourceSet set = DecompileProgram(Load(f.image.Bytes()));
    EXPECT_EQ(set.plainFunctions, 2u);
    const std::string words = FunctionText(set, "void() words =");
    EXPECT_NE(words.find("\tlocal vector tmp1;\n"), std::string::npos) << words;
    EXPECT_NE(words.find("\ttmp1 = v;\n\ttmp1_z = 0;\n\tlook(tmp1);\n\tsay(tmp1_x);\n"), std::string::npos) << words;
    EXPECT_NE(words.find("\ttmp2_x = a;\n\ttmp2_y = b;\n\ttmp2_z = c;\n\tlook(tmp2);\n"), std::string::npos) << words;
    const std::string tellText = FunctionText(set, "void(string p0) tell =");
    EXPECT_NE(tellText.find("show(p0);"), std::string::npos) << AllText(set);
    if (!HasFteqcc()) GTEST_SKIP() << "no fteqcc";
    RebuiltAndDecompiled(set);
}

// A kept call result that only other functions' calls type: copied with STORE_F into a slot
// that also holds floats, the copy is a local of the result's type up to the slot's next
// write; passed straight on, it tells nothing of the parameter it fills.
TEST(PlainForm, AKeptResultTakesTheTypeOtherCallsGiveItsCallee) {
    constexpr std::uint8_t kStringType = 1;
    constexpr std::uint16_t kStoreV = 32, kStoreS = 33;
    Fixture f;
    const std::uint16_t name = f.image.Global(kStringType, "name", 0, kSaved);
    const std::uint16_t v = f.image.Vector("v", 0, 0, 0, kSaved);
    const std::uint16_t lower = f.image.FunctionGlobal("lower", Builtin(f.image, "lower", 1, 1));
    const std::uint16_t say = f.image.FunctionGlobal("say", Builtin(f.image, "say", 2, 1));
    // Newer fteqcc records no sizes of a builtin's parameters.
    const std::uint16_t angles = f.image.FunctionGlobal("angles", Builtin(f.image, "angles", 3, 1));
    const std::uint16_t aim = f.image.FunctionGlobal("aim", Builtin(f.image, "aim", 4, 1));
    for (const std::uint16_t builtin : {angles, aim}) f.image.functions[f.image.globals[builtin]].paramSizes[0] = 0;
    const std::uint16_t word = f.image.Temp();
    std::vector<image::Statement> code = {
        Op(kAddF, f.a, f.b, word),   Op(kStoreF, word, f.c),    Op(kStoreF, name, kParm0), Op(kCall1, lower),
        Op(kStoreF, kReturn, word),  Op(kStoreF, name, kParm0), Op(kCall1, lower),         Op(kStoreF, word, kParm0),
        Op(kCall1, say),             Op(kStoreV, v, kParm0),    Op(kCall1, angles),        Op(kStoreV, kReturn, kParm0),
        Op(kCall1, aim)};
    for (const auto& s : OperandsOutOfOrder(f)) code.push_back(s);
    f.image.FunctionGlobal("kept", f.image.Function("kept", "plain.qc", code));
    f.image.FunctionGlobal("told", f.image.Function("told", "plain.qc",
                                                    {Op(kStoreF, name, kParm0), Op(kCall1, lower), Op(kStoreS, kReturn, name),
                                                     Op(kStoreF, name, kParm0), Op(kCall1, say), Op(kStoreV, v, kParm0),
                                                     Op(kCall1, angles), Op(kStoreV, kReturn, v), Op(kStoreV, v, kParm0),
                                                     Op(kCall1, aim)}));

    const SourceSet set = DecompileProgram(Load(f.image.Bytes()));
    EXPECT_EQ(set.plainFunctions, 1u);
    const std::string text = AllText(set);
    EXPECT_NE(text.find("void(vector p0) aim = #4;"), std::string::npos) << text;
    const std::string kept = FunctionText(set, "void() kept =");
    EXPECT_NE(kept.find("\tlocal string tmp3;\n"), std::string::npos) << kept;
    EXPECT_NE(kept.find("\ttmp2 = lower(name);\n\ttmp3 = tmp2;\n\tlower(name);\n\tsay(tmp3);\n"), std::string::npos) << kept;
    EXPECT_NE(kept.find("\ttmp4 = angles(v);\n\taim(tmp4);\n"), std::string::npos) << kept;
    if (!HasFteqcc()) GTEST_SKIP() << "no fteqcc";
    RebuiltAndDecompiled(set);
}

// A field local set from a call the plain form keeps holds what that call's field holds.
TEST(PlainForm, AFieldLocalSetFromAKeptCallHoldsWhatTheCallReturns) {
    constexpr std::uint8_t kStringType = 1;
    constexpr std::uint16_t kLoadF = 24, kStoreFld = 35, kReturnOp = 43;
    Fixture f;
    f.image.Field(kStringType, "noise", 0);
    f.image.entityFields = 1;
    const std::uint16_t noise = f.image.Global(kFieldType, "noise", 0);
    const std::uint16_t held = f.image.Global(kFieldType, "held", 0, kSaved);
    const std::uint16_t self = f.image.Global(kEntityType, "self");
    const std::uint16_t say = f.image.FunctionGlobal("say", Builtin(f.image, "say", 1, 1));
    f.image.FunctionGlobal("keep", f.image.Function("keep", "plain.qc", {Op(kStoreFld, noise, held)}));
    const std::uint16_t get = f.image.FunctionGlobal("get", f.image.Function("get", "plain.qc", {Op(kReturnOp, held)}));
    const std::uint16_t chosen = f.image.Global(kFieldType, "chosen", 0, kSaved);
    const std::uint16_t word = f.image.Temp();
    std::vector<image::Statement> code = {Op(kCall0, get), Op(kStoreFld, kReturn, chosen), Op(kLoadF, self, chosen, word),
                                          Op(kStoreF, word, kParm0), Op(kCall1, say)};
    for (const auto& s : OperandsOutOfOrder(f)) code.push_back(s);
    f.image.FunctionGlobal("pick", f.image.Function("pick", "plain.qc", code));
    f.image.FunctionGlobal("told", f.image.Function("told", "plain.qc", {Op(kLoadF, self, noise, word),
                                                                         Op(kStoreF, word, kParm0), Op(kCall1, say)}));

    const SourceSet set = DecompileProgram(Load(f.image.Bytes()));
    EXPECT_EQ(set.plainFunctions, 1u);
    const std::string text = AllText(set);
    EXPECT_NE(text.find(".string chosen;"), std::string::npos) << text;
    if (!HasFteqcc()) GTEST_SKIP() << "no fteqcc";
    RebuiltAndDecompiled(set);
}

// A vector built from its words just before it is returned is returned whole; a float stored
// before its return stays one.
TEST(PlainForm, AVectorBuiltFromItsWordsAndReturnedIsReturnedWhole) {
    constexpr std::uint16_t kReturnOp = 43, kStoreV = 32;
    Fixture f;
    const std::uint16_t built = f.image.Temp();
    f.image.Temp();
    f.image.Temp();
    std::vector<image::Statement> code = OperandsOutOfOrder(f);
    for (const auto& s : {Op(kStoreF, f.a, built), Op(kStoreF, f.b, built + 1), Op(kStoreF, f.c, built + 2),
                          Op(kReturnOp, built)})
        code.push_back(s);
    const std::uint16_t spread = f.image.FunctionGlobal("spread", f.image.Function("spread", "plain.qc", code));
    const std::uint16_t single = f.image.Temp();
    code = OperandsOutOfOrder(f);
    code.push_back(Op(kStoreF, f.a, single));
    code.push_back(Op(kReturnOp, single));
    f.image.FunctionGlobal("first", f.image.Function("first", "plain.qc", code));
    const std::int32_t look = Builtin(f.image, "look", 1, 1);
    f.image.functions[look].paramSizes[0] = 3;
    const std::uint16_t lookSlot = f.image.FunctionGlobal("look", look);
    f.image.FunctionGlobal("caller", f.image.Function("caller", "plain.qc",
                                                      {Op(kCall0, spread), Op(kStoreV, kReturn, kParm0), Op(kCall1, lookSlot)}));

    const SourceSet set = DecompileProgram(Load(f.image.Bytes()));
    const std::string spreadText = FunctionText(set, "vector() spread =");
    EXPECT_NE(spreadText.find("\ttmp1_x = a;\n\ttmp1_y = b;\n\ttmp1_z = c;\n\treturn tmp1;\n"), std::string::npos)
        << AllText(set);
    EXPECT_NE(AllText(set).find("float() first ="), std::string::npos) << AllText(set);
    if (!HasFteqcc()) GTEST_SKIP() << "no fteqcc";
    RebuiltAndDecompiled(set);
}

// A newer fteqcc may keep a float immediate as an int: read by a float store, it is that float's
// literal, which Debian's fteqcc stores as it is.
TEST(PlainForm, AnUnnamedIntOnlyFloatOperationsReadIsAFloatLiteral) {
    constexpr std::uint8_t kIntType = 8;
    constexpr std::uint32_t kSmallestNormal = 0x800000;
    Fixture f;
    const std::uint16_t tiny = f.image.Global(kIntType, "", kSmallestNormal);
    f.image.FunctionGlobal("set", f.image.Function("set", "plain.qc", {Op(kStoreF, tiny, f.a)}));

    const SourceSet set = DecompileProgram(Load(f.image.Bytes()));
    EXPECT_NE(AllText(set).find("\ta = 0.000000000000000000000000000000000000011754944;\n"), std::string::npos)
        << AllText(set);
    EXPECT_EQ(AllText(set).find("int "), std::string::npos) << AllText(set);
    if (!HasFteqcc()) GTEST_SKIP() << "no fteqcc";
    RebuiltAndDecompiled(set);
}

}  // namespace
}  // namespace morlo::recovery
