// Forms of newer fteqcc's output that Debian's fteqcc cannot read as they stand: each image
// decompiles into text that this fteqcc builds.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "program/file_source.h"
#include "recovery/source_set.h"
#include "support/fteqcc_build.h"
#include "support/image_builder.h"
#include "support/program_writer.h"
#include "support/run_capture.h"

namespace morlo::recovery {
namespace {

using test::Op;

constexpr std::uint8_t kStringType = 1, kFloatType = 2, kVectorType = 3, kEntityType = 4, kFieldType = 5,
                        kPointerType = 7, kIntegerType = 8;
constexpr std::uint8_t kFunctionType = 6;
constexpr std::uint16_t kReturn = 1;
constexpr std::uint16_t kStoreFunction = 36, kStoreInt = 113, kAddInt = 116, kFloatToInt = 123, kMultiplyInt = 132,
                        kGreaterInt = 164;
constexpr std::uint16_t kAddress = 30, kStoreF = 31, kStoreS = 33, kStorePointerS = 39, kStorePointerField = 41,
                        kStorePointerFunction = 42, kReturnOp = 43, kCall0 = 51, kCall1H = 105, kCall2H = 106,
                        kAddPointerWords = 144, kLoadArrayF = 145, kLoadArrayS = 147, kStorePointer = 152,
                        kLoadPointerField = 153, kLoadPointerS = 156, kMultiplyIntByFloat = 179;

struct FormCase {
    const char* name;
    std::function<void(test::ImageBuilder&)> build;  // adds globals and one function, `draw`
    std::vector<const char*> expected;                // lines the text must hold
    bool version7 = false;  // written with FTE's own header, which the source then targets
    std::vector<const char*> absent = {};  // lines the text must not hold
};

// A builtin as newer fteqcc records one: a parameter count, no sizes.
std::uint16_t UnsizedBuiltin(test::ImageBuilder& image, const char* name, std::int32_t number, std::int32_t count) {
    const std::int32_t f = image.Builtin(name, "defs.qc", number);
    image.functions[static_cast<std::size_t>(f)].paramCount = count;
    return image.FunctionGlobal(name, f);
}

// The field `ptr` of `type` in one-word entities; answers its global.
std::uint16_t PointerField(test::ImageBuilder& image, std::uint8_t type) {
    image.Field(type, "ptr", 0);
    image.entityFields = 1;
    return image.Global(kFieldType, "ptr", 0);
}

const FormCase kCases[] = {
    {"AVectorWithoutComponentDefinitionsPassedAsFloats",
     [](test::ImageBuilder& image) {
         const std::uint16_t write = UnsizedBuiltin(image, "WriteCoord", 56, 1);
         const std::uint16_t org = image.Global(kVectorType, "org", 0, 0x80);
         image.Function("draw", "view.qc", {Op(kCall1H, write, org), Op(kCall1H, write, org + 1)});
     },
     {"void(float p0) WriteCoord = #56;", "\tWriteCoord(org_x);", "\tWriteCoord(org_y);"}},
    {"ABuiltinCalledWithDifferentCounts",
     [](test::ImageBuilder& image) {
         const std::uint16_t print = UnsizedBuiltin(image, "bprint", 23, 8);
         const std::uint16_t a = image.ImmediateString("a");
         const std::uint16_t b = image.ImmediateString("b");
         image.Function("draw", "view.qc", {Op(kCall1H, print, a), Op(kCall2H, print, a, b)});
     },
     {"void(...) bprint = #23;", "\tbprint(\"a\");", "\tbprint(\"a\", \"b\");"}},
    {"AStructsArrayMember",
     [](test::ImageBuilder& image) {
         const std::uint16_t first = image.Global(kFloatType, "state.slots[0]", 0, 0x80);
         image.Global(kFloatType, "state.slots[1]", 0, 0x80);
         image.Global(kFloatType, "state.slots[2]", 0, 0x80);
         const std::uint16_t print = UnsizedBuiltin(image, "dprint", 25, 1);
         image.Function("draw", "view.qc", {Op(kCall1H, print, first + 1)});
     },
     {"float state_slots_[3];", "\tdprint(state_slots_[1]);"}},
    // Newer fteqcc saves a global that starts with a value as a variable: without `var` the
    // rebuild would start it at 0, or make it a constant.
    {"AVariableThatStartsWithAValue",
     [](test::ImageBuilder& image) {
         constexpr std::uint8_t kStringType = 1;
         const std::uint16_t mode = image.Float("physics_mode", 2, 0x80);
         image.Global(kStringType, "title", static_cast<std::uint32_t>(image.String("intro")), 0x80);
         const std::uint16_t seen = image.Float("seen", 0, 0x80);
         image.Function("draw", "view.qc", {Op(kStoreF, mode, seen)});
     },
     {"var float physics_mode = {2};", "var string title = {\"intro\"};", "float seen;"}},
    {"AWordCopiedBetweenAPointerAndAFloat",
     [](test::ImageBuilder& image) {
         const std::uint16_t address = image.Global(kFloatType, "address", 0, 0x80);
         const std::uint16_t pointer = image.Global(kPointerType, "pointer", 0, 0x80);
         const std::uint16_t other = image.Global(kFloatType, "other", 0, 0x80);
         image.Function("draw", "view.qc",
                        {Op(kStoreF, address, pointer), Op(kStoreF, pointer, address), Op(kStoreF, address, other)});
     },
     {"\tasm STORE_F address pointer;", "\tasm STORE_F pointer address;", "\tother = address;"}},
    // Newer fteqcc shares the constant 0 with functions, which Debian's fteqcc spells __NULL__.
    {"AFloatZeroReadAsAFunction",
     [](test::ImageBuilder& image) {
         constexpr std::uint8_t kFunctionType = 6;
         constexpr std::uint16_t kStoreFnc = 36, kNeFnc = 19;
         const std::uint16_t zero = image.Float("FALSE", 0);
         const std::uint16_t callback = image.Global(kFunctionType, "callback", 0, 0x80);
         const std::uint16_t set = image.Float("set", 0, 0x80);
         image.Function("draw", "view.qc", {Op(kStoreFnc, zero, callback), Op(kNeFnc, callback, zero, set)});
     },
     {"\tcallback = __NULL__;", "\tset = callback != __NULL__;"}},
    {"AFloatZeroPassedForAnEntityAStringAndAFunction",
     [](test::ImageBuilder& image) {
         constexpr std::uint8_t kStringType = 1, kEntityType = 4, kFunctionType = 6;
         constexpr std::uint16_t kCall3 = 54;
         image.Global(kEntityType, "world");
         const std::uint16_t zero = image.Float("FALSE", 0);
         const std::int32_t take = image.Function("take", "view.qc", {});
         image.Global(kEntityType, "e");
         image.Global(kStringType, "s");
         image.Global(kFunctionType, "f");
         image.functions[take].paramCount = 3;
         image.functions[take].paramSizes[0] = image.functions[take].paramSizes[1] = image.functions[take].paramSizes[2] = 1;
         image.functions[take].localCount = 3;
         const std::uint16_t callee = image.Global(kFunctionType, "take", static_cast<std::uint32_t>(take), 0x80);
         image.Function("draw", "view.qc", {Op(kStoreF, zero, 4), Op(kStoreF, zero, 7), Op(kStoreF, zero, 10), Op(kCall3, callee)});
     },
     {"\ttake(world, \"\", __NULL__);"}},
    // Newer fteqcc copies a struct's words through floats, a string among them.
    {"AStringCopiedThroughAFloat",
     [](test::ImageBuilder& image) {
         constexpr std::uint8_t kStringType = 1;
         const std::uint16_t name = image.Global(kStringType, "name", 0, 0x80);
         const std::uint16_t word = image.Float("word", 0, 0x80);
         image.Function("draw", "view.qc", {Op(kStoreF, name, word)});
     },
     {"\tasm STORE_F name word;"}},
    // A field's address kept in a global and stored through later: Debian's fteqcc reads `*p = x`
    // only with the load Quake's instructions lack.
    {"AStoreThroughAPointerAGlobalHolds",
     [](test::ImageBuilder& image) {
         constexpr std::uint8_t kEntityType = 4, kFieldType = 5;
         constexpr std::uint16_t kAddress = 30, kStorePointerF = 37;
         const std::uint16_t self = image.Global(kEntityType, "self");
         image.Field(kFloatType, "sounds", 0);
         image.entityFields = 1;
         const std::uint16_t sounds = image.Global(kFieldType, "sounds", 0);
         const std::uint16_t pointer = image.Global(kPointerType, "kept", 0, 0x80);
         const std::uint16_t track = image.Float("track", 0, 0x80);
         const std::uint16_t address = image.Temp();
         image.Function("draw", "view.qc",
                        {Op(kAddress, self, sounds, address), Op(kStoreF, address, pointer), Op(kStorePointerF, track, pointer)});
     },
     {"\tkept = &self.sounds;", "\tasm STOREP_F track kept;"}},
    // Debian's fteqcc adds an index to a pointer as bytes and reads `p[i]` as a pointer.
    {"AStringPointersElementStoredAndRead",
     [](test::ImageBuilder& image) {
         const std::uint16_t p = image.Global(kPointerType, "p", 0, 0x80);
         const std::uint16_t one = image.Global(kIntegerType, "one", 1, 0x80);
         const std::uint16_t x = image.ImmediateString("x");
         const std::uint16_t print = UnsizedBuiltin(image, "dprint", 25, 1);
         const std::uint16_t element = image.Temp(), value = image.Temp();
         image.Function("draw", "view.qc",
                        {Op(kAddPointerWords, p, one, element), Op(kStorePointerS, x, element),
                         Op(kLoadPointerS, p, one, value), Op(kCall1H, print, value)});
     },
     {"\tasm ARRAY_OFS p one tmp1;", "\tasm STOREP_S \"x\" tmp1;", "\tasm LOADP_S p one tmp2;", "\tdprint(tmp2);"}},
    // It counts no read in its assembler and leaves out what only that names, unless `noref`.
    {"ANameOnlyTheAssemblerReads",
     [](test::ImageBuilder& image) {
         const std::uint16_t p = image.Global(kPointerType, "p", 0, 0x80);
         const std::uint16_t five = image.Global(kIntegerType, "FIVE", 5);
         const std::uint16_t print = UnsizedBuiltin(image, "dprint", 25, 1);
         const std::uint16_t value = image.Temp();
         image.Function("draw", "view.qc", {Op(kLoadPointerS, p, five, value), Op(kCall1H, print, value)});
     },
     {"noref string* p;", "noref int FIVE = 5i;", "	asm LOADP_S p FIVE tmp1;"},
     true},
    // Nor does it declare a field of pointers: an int field, reached by the assembler.
    {"AFieldOfPointers",
     [](test::ImageBuilder& image) {
         const std::uint16_t e = image.Global(kEntityType, "e", 0, 0x80);
         const std::uint16_t ptr = PointerField(image, kPointerType);
         const std::uint16_t none = image.Global(kFloatType, "none", 0, 0x80);
         const std::uint16_t release = UnsizedBuiltin(image, "memfree", 385, 1);
         const std::uint16_t place = image.Temp(), pointer = image.Temp();
         image.Function("draw", "view.qc",
                        {Op(kAddress, e, ptr, place), Op(kStorePointerField, none, place),
                         Op(kLoadPointerField, e, ptr, pointer), Op(kCall1H, release, pointer)});
     },
     {".int ptr;", "\tasm ADDRESS e ptr tmp1;", "\tasm STOREP_FLD none tmp1;", "\tasm INDIRECT_P e ptr tmp2;",
      "\tmemfree(tmp2);"}},
    // That int field, as the source's rebuild declares it, still holds the pointers loaded from it.
    {"AnIntFieldLoadedAsPointers",
     [](test::ImageBuilder& image) {
         const std::uint16_t e = image.Global(kEntityType, "e", 0, 0x80);
         const std::uint16_t ptr = PointerField(image, kIntegerType);
         const std::uint16_t release = UnsizedBuiltin(image, "memfree", 385, 1);
         const std::uint16_t pointer = image.Temp();
         image.Function("draw", "view.qc", {Op(kLoadPointerField, e, ptr, pointer), Op(kCall1H, release, pointer)});
     },
     {".int ptr;", "\tasm INDIRECT_P e ptr tmp1;", "\tmemfree(tmp1);"}},
    // Nor a function's pointer result: an int result keeps the word, the assembler gives it to a pointer.
    {"APointerACallReturns",
     [](test::ImageBuilder& image) {
         const std::uint16_t classes = image.Global(kPointerType, "classes", 0, 0x80);
         const std::uint16_t spare = image.Global(kPointerType, "spare", 0, 0x80);
         const std::uint16_t take =
             image.FunctionGlobal("take", image.Function("take", "view.qc", {Op(kReturnOp, spare)}));
         image.Function("draw", "view.qc", {Op(kCall0, take), Op(kStorePointer, kReturn, classes)});
     },
     {"int() take =", "\tlocal int tmp1;", "\ttmp1 = take();", "\tasm STORE_P tmp1 classes;"},
     true},
    // It has MUL_IF and its kin, but types no `*` or `/` of an int and a float, and compares
    // no pointer with an int.
    {"AnIntTimesAFloatAndAPointerComparedWithAnInt",
     [](test::ImageBuilder& image) {
         const std::uint16_t count = image.Global(kIntegerType, "count", 0, 0x80);
         const std::uint16_t scale = image.Global(kFloatType, "scale", 0, 0x80);
         const std::uint16_t size = image.Global(kFloatType, "size", 0, 0x80);
         const std::uint16_t p = image.Global(kPointerType, "p", 0, 0x80);
         const std::uint16_t above = image.Global(kIntegerType, "above", 0, 0x80);
         const std::uint16_t product = image.Temp(), compared = image.Temp();
         image.Function("draw", "view.qc",
                        {Op(kMultiplyIntByFloat, count, scale, product), Op(kStoreF, product, size),
                         Op(kGreaterInt, p, count, compared), Op(kStoreInt, compared, above)});
     },
     {"\tasm MUL_IF count scale tmp1;", "\tsize = tmp1;", "\tasm GT_I p count tmp2;", "\tabove = tmp2;"},
     true},
    // Instructions that Debian's fteqcc has but writes from no source: a string's test, `!` of
    // an int, a function read through a pointer, a float and an int multiplied, divided or
    // told apart (the assembler's, which no `*`, `/` or `!=` of theirs types), and a bound check.
    {"InstructionsNoSourceMakesDebiansFteqccWrite",
     [](test::ImageBuilder& image) {
         constexpr std::uint16_t kIfNotString = 136, kIfString = 137, kNotInt = 138, kLoadPointerFunction = 159,
                                 kMultiplyFloatByInt = 180, kVectorTimesInt = 181, kIntTimesVector = 182,
                                 kDivideIntByFloat = 183, kDivideFloatByInt = 184, kNotEqualFloatInt = 196,
                                 kBoundCheck = 211, kStoreV = 32;
         const std::uint16_t name = image.Global(kStringType, "name", 0, 0x80);
         const std::uint16_t count = image.Global(kIntegerType, "count", 0, 0x80);
         const std::uint16_t scale = image.Global(kFloatType, "scale", 0, 0x80);
         const std::uint16_t dir = image.Global(kVectorType, "dir", 0, 0x80);
         const std::uint16_t p = image.Global(kPointerType, "p", 0, 0x80);
         const std::uint16_t handler = image.Global(kFunctionType, "handler", 0, 0x80);
         const std::uint16_t flag = image.Global(kIntegerType, "flag", 0, 0x80);
         const std::uint16_t size = image.Global(kFloatType, "size", 0, 0x80);
         const std::uint16_t way = image.Global(kVectorType, "way", 0, 0x80);
         const std::uint16_t limit = image.Global(kIntegerType, "limit", 4);
         const std::uint16_t t1 = image.Temp(), t2 = image.Temp();
         image.Temp();
         image.Temp();
         image.Function("draw", "view.qc",
                        {Op(kIfNotString, name, test::Distance(2)), Op(kStoreF, scale, size),
                         Op(kIfString, name, test::Distance(2)), Op(kStoreF, scale, size),
                         Op(kNotInt, count, 0, t1), Op(kStoreInt, t1, flag),
                         Op(kLoadPointerFunction, p, 0, t1), Op(kStoreFunction, t1, handler),
                         Op(kMultiplyFloatByInt, scale, count, t1), Op(kStoreF, t1, size),
                         Op(kDivideIntByFloat, count, scale, t1), Op(kStoreF, t1, size),
                         Op(kDivideFloatByInt, scale, count, t1), Op(kStoreF, t1, size),
                         Op(kVectorTimesInt, dir, count, t2), Op(kStoreV, t2, way),
                         Op(kIntTimesVector, count, dir, t2), Op(kStoreV, t2, way),
                         Op(kNotEqualFloatInt, scale, count, t1), Op(kStoreInt, t1, flag),
                         Op(kBoundCheck, count, limit, 0), Op(kStoreInt, count, flag)});
     },
     {"\tif (name)", "\tif (!name)", "\ttmp1 = !count;", "\ttmp2 = *p;", "\tasm MUL_FI scale count tmp3;",
      "\tasm DIV_IF count scale tmp3;", "\tasm DIV_FI scale count tmp3;", "\tasm MUL_VI dir count tmp4;",
      "\tasm MUL_IV count dir tmp4;", "\tasm NE_FI scale count tmp1;", "\tflag = tmp1;\n\tflag = count;"},
     true},
    // An int constant and an int immediate: a plain number would be a float to fteqcc.
    {"AnIntConstantAndAnIntImmediate",
     [](test::ImageBuilder& image) {
         const std::uint16_t solid = image.Global(kIntegerType, "CONTENTBIT_SOLID", 1);
         const std::uint16_t below = image.Global(kIntegerType, "BELOW", static_cast<std::uint32_t>(-5));
         const std::uint16_t count = image.Global(kIntegerType, "count", 0, 0x80);
         const std::uint16_t three = image.Global(kIntegerType, "IMMEDIATE", 3);
         const std::uint16_t product = image.Temp(), sum = image.Temp();
         image.Function("draw", "view.qc",
                        {Op(kMultiplyInt, count, three, product), Op(kAddInt, product, solid, sum),
                         Op(kAddInt, sum, below, sum), Op(kStoreInt, sum, count)});
     },
     {"int CONTENTBIT_SOLID = 1i;", "int BELOW = -5i;", "int count;",
      "\tcount = count * 3i + CONTENTBIT_SOLID + BELOW;"},
     true},
    // Nor a word of a struct's member or a varargs list read as another type than the array's:
    // the assembler's LOADA, and after it the next instruction, which Debian's fteqcc would
    // otherwise take for a store into that element (its assembler's older names).
    {"AnElementReadAsAnotherTypeThanItsArrays",
     [](test::ImageBuilder& image) {
         const std::uint16_t command = image.Global(kStringType, "alias.command", 0, 0x80);
         image.Float("alias.impulse", 0, 0x80);
         const std::uint16_t i = image.Float("i", 0, 0x80);
         const std::uint16_t chosen = image.Global(kStringType, "chosen", 0, 0x80);
         const std::uint16_t impulse = image.Float("impulse", 0, 0x80);
         const std::uint16_t index = image.Temp(), value = image.Temp(), number = image.Temp();
         image.Function("draw", "view.qc",
                        {Op(kFloatToInt, i, 0, index), Op(kLoadArrayS, command, index, value),
                         Op(kLoadArrayF, command, index, number), Op(kFloatToInt, i, 0, index),
                         Op(kStoreS, value, chosen), Op(kStoreF, number, impulse)});
     },
     {"\ttmp1 = (int)i;", "\tasm LOADA_S alias_command_ tmp1 tmp2;", "\tasm LOADA_F alias_command_ tmp1 tmp3;",
      "\tasm C_FTOI i tmp1;", "\tchosen = tmp2;"},
     true},
    // Newer fteqcc defines a struct global at its first member's slot before the member: the
    // source leaves that definition out, so an element read there names the member.
    {"AnElementReadAtAStructGlobalsOwnDefinition",
     [](test::ImageBuilder& image) {
         constexpr std::uint8_t kStructType = 14;
         const std::uint16_t alias = image.Global(kStructType, "alias", 0, 0x80);
         image.Define(alias, kStringType, "alias.command");
         const std::uint16_t i = image.Float("i", 0, 0x80);
         const std::uint16_t impulse = image.Float("impulse", 0, 0x80);
         const std::uint16_t index = image.Temp(), number = image.Temp();
         image.Function("draw", "view.qc",
                        {Op(kFloatToInt, i, 0, index), Op(kLoadArrayF, alias, index, number), Op(kStoreF, number, impulse)});
     },
     {"	asm LOADA_F alias_command_ tmp1 tmp2;"},
     true,
     {"void alias;"}},
    // Nor can a kept call's result follow that LOADA: the assembler has no name for the return
    // slot, so a copy of the element onto itself stands between.
    {"AnElementReadAsAnotherTypeThanItsArraysPassedToACallWhoseResultIsKept",
     [](test::ImageBuilder& image) {
         const std::uint16_t command = image.Global(kStringType, "alias.command", 0, 0x80);
         image.Float("alias.impulse", 0, 0x80);
         const std::uint16_t i = image.Float("i", 0, 0x80);
         const std::uint16_t line = image.Global(kStringType, "line", 0, 0x80);
         const std::uint16_t join = UnsizedBuiltin(image, "strcat", 115, 2);
         const std::uint16_t index = image.Temp(), value = image.Temp();
         image.Function("draw", "view.qc",
                        {Op(kFloatToInt, i, 0, index), Op(kLoadArrayF, command, index, value),
                         Op(kCall2H, join, line, value), Op(kStoreS, kReturn, line)});
     },
     {"\tasm LOADA_F alias_command_ tmp1 tmp2;\n\tasm STORE_F tmp2 tmp2;\n\tline = strcat(line, tmp2);"},
     true},
    // Debian's fteqcc drops the name of a global that only `asm` statements name.
    {"AGlobalOnlyTheAssemblerNames",
     [](test::ImageBuilder& image) {
         const std::uint16_t classes = image.Global(kPointerType, "classes", 0, 0x80);
         const std::uint16_t spare = image.Global(kPointerType, "spare", 0, 0x80);
         const std::uint16_t take =
             image.FunctionGlobal("take", image.Function("take", "view.qc", {Op(kReturnOp, spare)}));
         const std::uint16_t p = image.Global(kPointerType, "p", 0, 0x80);
         const std::uint16_t one = image.Global(kIntegerType, "one", 1, 0x80);
         const std::uint16_t print = UnsizedBuiltin(image, "dprint", 25, 1);
         const std::uint16_t value = image.Temp();
         image.Function("draw", "view.qc",
                        {Op(kCall0, take), Op(kStorePointer, kReturn, classes), Op(kLoadPointerS, p, one, value),
                         Op(kCall1H, print, value)});
     },
     {"noref __variant* classes;", "noref string* p;", "\tasm STORE_P tmp1 classes;", "\tasm LOADP_S p one tmp2;"},
     true},
    // A pointer in a slot that no definition names and this function did not fill (a global
    // whose name Debian's fteqcc dropped): a local that nothing sets, with a warning.
    {"APointerTheFunctionDidNotTake",
     [](test::ImageBuilder& image) {
         const std::uint16_t one = image.Global(kIntegerType, "one", 1, 0x80);
         const std::uint16_t print = UnsizedBuiltin(image, "dprint", 25, 1);
         const std::uint16_t kept = image.Temp(), value = image.Temp();
         image.Function("draw", "view.qc", {Op(kLoadPointerS, kept, one, value), Op(kCall1H, print, value)});
     },
     {"\tasm LOADP_S tmp1 one tmp2;", "\tdprint(tmp2);"}},
    // Debian's fteqcc reads `(int)f()` as a cast of the function.
    {"ACallsResultConverted",
     [](test::ImageBuilder& image) {
         const std::uint16_t count = image.Global(kIntegerType, "count", 0, 0x80);
         const std::uint16_t half = image.Float("half", 0.5f, 0x80);
         const std::uint16_t size =
             image.FunctionGlobal("size", image.Function("size", "view.qc", {Op(kReturnOp, half)}));
         const std::uint16_t whole = image.Temp();
         image.Function("draw", "view.qc",
                        {Op(kCall0, size), Op(kFloatToInt, kReturn, 0, whole), Op(kStoreInt, whole, count)});
     },
     {"\tcount = (int)(size());"},
     true},
    // Newer fteqcc stores a zero it keeps as a float into a function; Debian's takes `__NULL__`.
    {"AZeroStoredAsAFunction",
     [](test::ImageBuilder& image) {
         const std::uint16_t none = image.Global(kFloatType, "FALSE", 0);
         const std::uint16_t next = image.Global(kFunctionType, "next", 0, 0x80);
         image.Function("draw", "view.qc", {Op(kStoreFunction, none, next)});
     },
     {"\tnext = __NULL__;"}},
    // The newer fteqcc that writes version 7 marks no function saved: its zero is `__NULL__` all the same.
    {"AZeroStoredAsAFunctionFieldWhereNoFunctionIsSaved",
     [](test::ImageBuilder& image) {
         const std::uint16_t none = image.Global(kFloatType, "FALSE", 0);
         const std::uint16_t self = image.Global(kEntityType, "self", 0, 0x80);
         image.Field(kFunctionType, "think", 0);
         const std::uint16_t think = image.Global(kFieldType, "think", 0);
         image.entityFields = 1;
         const std::uint16_t place = image.Temp();
         image.Function("draw", "view.qc", {Op(kAddress, self, think, place), Op(kStorePointerFunction, none, place)});
     },
     {"\tself.think = __NULL__;"},
     true},
    // A field of fields tested against, and set to, newer fteqcc's shared 0: Debian's fteqcc
    // compares no field and takes no 0 for one, but its assembler does both.
    {"AFieldOfFieldsComparedWithAndSetToZero",
     [](test::ImageBuilder& image) {
         constexpr std::uint16_t kLoadField = 28, kEqualFunction = 14;
         const std::uint16_t none = image.Global(kFloatType, "FALSE", 0);
         const std::uint16_t e = image.Global(kEntityType, "e", 0, 0x80);
         image.Field(kFieldType, "counter", 0);
         const std::uint16_t counter = image.Global(kFieldType, "counter", 0);
         image.entityFields = 1;
         const std::uint16_t unset = image.Float("unset", 0, 0x80);
         const std::uint16_t held = image.Temp(), compared = image.Temp(), place = image.Temp();
         image.Function("draw", "view.qc",
                        {Op(kLoadField, e, counter, held), Op(kEqualFunction, held, none, compared),
                         Op(kStoreF, compared, unset), Op(kAddress, e, counter, place), Op(kStorePointerField, none, place)});
     },
     {"\tlocal .float tmp1;", "\tasm EQ_FNC tmp1 FALSE tmp2;", "\ttmp3 = &e.counter;", "\tasm STOREP_FLD FALSE tmp3;"}},
    // fteqcc's out parameter: the caller stores nothing for it and reads its slot after the
    // call. The local passed in its place is as wide as the parameter.
    {"AnOutParameter",
     [](test::ImageBuilder& image) {
         constexpr std::uint16_t kStoreV = 32, kCall2 = 53;
         const std::int32_t take = image.Function("take", "view.qc", {});
         image.Global(kVectorType, "from");
         image.Global(kVectorType, "to");
         image.functions[take].paramCount = 2;
         image.functions[take].paramSizes[0] = image.functions[take].paramSizes[1] = 3;
         image.functions[take].localCount = 6;
         const std::uint16_t callee = image.Global(kFunctionType, "take", static_cast<std::uint32_t>(take), 0x80);
         const std::uint16_t v = image.Global(kVectorType, "v", 0, 0x80);
         const std::uint16_t result = image.Global(kVectorType, "result", 0, 0x80);
         image.Function("draw", "view.qc", {Op(kStoreV, v, 4), Op(kCall2, callee), Op(kStoreV, 7, result)});
     },
     {"	local vector tmp1;", "	take(v, tmp1);", "	result = tmp1;"}},
    // fteqcc reads a function whose result is a function, or a field of functions (an array
    // accessor's), only with the name before the parameters. A call through the field an
    // accessor returns types that field.
    {"AFunctionReturningAFunctionAndOneReturningAFieldOfFunctions",
     [](test::ImageBuilder& image) {
         constexpr std::uint16_t kLoadFunction = 29, kCall1 = 52;
         const std::uint16_t self = image.Global(kEntityType, "self");
         image.Field(kFunctionType, "touch", 0);
         const std::uint16_t touch = image.Global(kFieldType, "touch", 0);
         image.entityFields = 1;
         const std::uint16_t score = image.Float("score", 0, 0x80);
         const std::uint16_t through = image.Temp();
         const std::uint16_t draw = static_cast<std::uint16_t>(image.globals.size() + 2);
         const std::uint16_t pick = image.FunctionGlobal("pick", image.Function("pick", "view.qc", {Op(kReturnOp, touch)}));
         image.FunctionGlobal("choose", image.Function("choose", "view.qc", {Op(kReturnOp, draw)}));
         image.FunctionGlobal("draw", image.Function("draw", "view.qc",
                                                     {Op(kCall0, pick), Op(kLoadFunction, self, kReturn, through),
                                                      Op(kStoreF, score, 4), Op(kCall1, through), Op(kStoreF, kReturn, score)}));
     },
     {".float(float p0) pick() =", "void() choose() =", "\tscore = self.(pick())(score);"}},
    // Newer fteqcc's accessors of a local array read that function's locals: the source keeps
    // them as globals, a function among them starting as the one it holds.
    {"LocalArraysThatTheirAccessorsRead",
     [](test::ImageBuilder& image) {
         constexpr std::uint16_t kStoreField = 35;
         image.Field(kStringType, "noise", 0);
         const std::uint16_t noise = image.Global(kFieldType, "noise", 0);
         image.entityFields = 1;
         const auto element = static_cast<std::uint16_t>(image.globals.size());
         const std::int32_t fill = image.Function("fill", "view.qc", {Op(kStoreField, noise, element)});
         image.Global(kFieldType, "names_0", 0);
         const std::uint16_t action = image.Global(kFunctionType, "actions_0", static_cast<std::uint32_t>(fill));
         image.functions[fill].localCount = 2;
         image.Global(kFunctionType, "fill", static_cast<std::uint32_t>(fill), 0x80);
         const std::int32_t name = image.Function("name", "view.qc", {Op(kReturnOp, element)});
         image.Global(kFunctionType, "name", static_cast<std::uint32_t>(name), 0x80);
         const std::int32_t act = image.Function("act", "view.qc", {Op(kReturnOp, action)});
         image.Global(kFunctionType, "act", static_cast<std::uint32_t>(act), 0x80);
     },
     {".string names_0;", "void() actions_0 = fill;", "\tnames_0 = noise;", "\treturn names_0;", "\treturn actions_0;"}},
    // Newer fteqcc defines a struct global at its first member's slot; `void maps_0__;` would
    // take a slot of its own in the rebuild.
    {"AStructGlobalsOwnDefinition",
     [](test::ImageBuilder& image) {
         constexpr std::uint8_t kStructType = 14;
         const std::uint16_t first = image.Global(kStringType, "maps[0].name", 0, 0x80);
         image.Define(first, kStructType, "maps[0]");
         const std::uint16_t print = UnsizedBuiltin(image, "dprint", 25, 1);
         image.Function("draw", "view.qc", {Op(kCall1H, print, first)});
     },
     {"string maps_0__name_;"},
     false,
     {"void maps_0__;"}},
    // And a global that each class names (`this`) once for each, at one slot.
    {"AGlobalDefinedAgainAtItsSlot",
     [](test::ImageBuilder& image) {
         const std::uint16_t self = image.Global(kEntityType, "this", 0, 0x80);
         image.Define(self, kEntityType, "this");
         const std::uint16_t print = UnsizedBuiltin(image, "eprint", 31, 1);
         image.Function("draw", "view.qc", {Op(kCall1H, print, self)});
     },
     {"entity this;", "\teprint(this);"},
     false,
     {"entity this_;"}},
    // A float's slot that a function defined before it reads is its literal's, not a constant
    // whose name fteqcc dropped, which the rebuild would keep as a slot of its own.
    {"AFloatLiteralPlacedAfterTheFunctionThatReadsIt",
     [](test::ImageBuilder& image) {
         const std::uint16_t take = UnsizedBuiltin(image, "take", 25, 1);
         const auto literal = static_cast<std::uint16_t>(image.globals.size() + 1);
         image.Function("draw", "view.qc", {Op(kCall1H, take, literal)});
         image.Float("pad", 0, 0x80);
         image.Function("mid", "view.qc", {});
         image.ImmediateFloat(2.5F);
         image.Global(kFunctionType, "idle", static_cast<std::uint32_t>(image.Function("idle", "view.qc", {})), 0x80);
     },
     {"\ttake(2.5);"},
     false,
     {"float unnamed_0 = 2.5;"}},
    // Debian's fteqcc at its defaults would give an initialized float the slot of an equal
    // constant before it: one the image keeps apart is a variable (a struct array's data).
    {"AFloatKeptApartFromAnEqualConstant",
     [](test::ImageBuilder& image) {
         constexpr std::uint16_t kAddFloat = 6, kCall1 = 52;
         const std::uint16_t two = image.Float("TWO", 2);
         const std::uint16_t relic = image.Float("relic", 2);
         const std::uint16_t take = UnsizedBuiltin(image, "take", 25, 1);
         const std::int32_t draw = image.Function("draw", "view.qc", {Op(kAddFloat, two, relic, 4), Op(kCall1, take)});
         image.Global(kFunctionType, "draw", static_cast<std::uint32_t>(draw), 0x80);
     },
     {"float TWO = 2;", "var float relic = 2;", "\ttake(TWO + relic);"}},
    // Debian's fteqcc reads a whole number as a float and converts it where an int is taken:
    // an int constant and an int immediate are written `5i`, an int immediate a float store
    // takes keeps its bits as a float.
    {"IntConstantsAndImmediates",
     [](test::ImageBuilder& image) {
         const std::uint16_t five = image.Global(kIntegerType, "FIVE", 5);
         const std::uint16_t size = image.Global(kIntegerType, "IMMEDIATE", 28);
         const std::uint16_t bits = image.Global(kIntegerType, "IMMEDIATE", 0x800000);
         const std::uint16_t gravity = image.Global(kFloatType, "gravity", 0, 0x80);
         const std::uint16_t count = image.Global(kIntegerType, "count", 0, 0x80);
         const std::uint16_t alloc = UnsizedBuiltin(image, "memalloc", 384, 1);
         image.Function("draw", "view.qc",
                        {Op(kCall1H, alloc, size), Op(kStoreF, bits, gravity), Op(kStoreInt, five, count)});
     },
     {"int FIVE = 5i;", "	memalloc(28i);", "	gravity = 0.000000000000000000000000000000000000011754944;",
      "	count = FIVE;"},
     true},
    // Newer fteqcc gives a struct global its slots where code first names it.
    {"AGlobalWhoseSlotFollowsTheFunctionThatNamesIt",
     [](test::ImageBuilder& image) {
         const std::uint16_t print = UnsizedBuiltin(image, "dprint", 25, 1);
         const auto late = static_cast<std::uint16_t>(image.globals.size());
         image.Function("draw", "view.qc", {Op(kCall1H, print, late)});
         image.Global(kFloatType, "late", 0, 0x80);
     },
     {"float late;\n\nvoid() draw ="}},
};

class FteForms : public testing::TestWithParam<FormCase> {};

TEST_P(FteForms, DecompileIntoTextThatDebiansFteqccBuilds) {
    test::ImageBuilder image = test::MarkedImage();
    GetParam().build(image);
    auto bytes = image.Bytes();
    if (GetParam().version7)
        bytes = test::WriteProgram(program::LoadProgram(program::MemorySource(bytes)), {test::Dialect::kFte16}).bytes;
    const SourceSet set = DecompileProgram(program::LoadProgram(program::MemorySource(bytes)));
    std::string text;
    for (const auto& file : set.files) text += file.text;
    for (const char* line : GetParam().expected)
        EXPECT_NE(text.find(std::string(line) + '\n'), std::string::npos) << line << " in\n" << text;
    for (const char* line : GetParam().absent)
        EXPECT_EQ(text.find(std::string(line) + '\n'), std::string::npos) << line << " in\n" << text;

    if (!test::HasFteqcc()) GTEST_SKIP() << "no fteqcc";
    test::TempDir dir;
    std::string log;
    EXPECT_TRUE(test::BuildsWithFteqcc(set, dir, log)) << log << text;
}

INSTANTIATE_TEST_SUITE_P(Images, FteForms, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace morlo::recovery
