#include "decompiler/instruction_table.h"

#include "platform/opcodes.h"

namespace morlo::decompiler {
namespace {

using G = Group;

struct Translation {
    Group group;
    std::uint8_t opIndex;
};

// How morlo32 translates each opcode it reads: group and operator index.
constexpr std::array<Translation, kOpcodeCount> translations = {{
    /*  0 end of function             */ {G::kEnd, 0},
    /*  1 float * float               */ {G::kOperator, 1},
    /*  2 vector * vector (dot)       */ {G::kOperator, 2},
    /*  3 float * vector              */ {G::kOperator, 3},
    /*  4 vector * float              */ {G::kOperator, 4},
    /*  5 float / float               */ {G::kOperator, 5},
    /*  6 float + float               */ {G::kOperator, 6},
    /*  7 vector + vector             */ {G::kOperator, 7},
    /*  8 float - float               */ {G::kOperator, 8},
    /*  9 vector - vector             */ {G::kOperator, 9},
    /* 10 == floats                   */ {G::kOperator, 10},
    /* 11 == vectors                  */ {G::kOperator, 11},
    /* 12 == strings                  */ {G::kOperator, 12},
    /* 13 == entities                 */ {G::kOperator, 13},
    /* 14 == functions                */ {G::kOperator, 14},
    /* 15 != floats                   */ {G::kOperator, 15},
    /* 16 != vectors                  */ {G::kOperator, 16},
    /* 17 != strings                  */ {G::kOperator, 17},
    /* 18 != entities                 */ {G::kOperator, 18},
    /* 19 != functions                */ {G::kOperator, 19},
    /* 20 <=                          */ {G::kOperator, 20},
    /* 21 >=                          */ {G::kOperator, 21},
    /* 22 <                           */ {G::kOperator, 22},
    /* 23 >                           */ {G::kOperator, 23},
    /* 24 load float field            */ {G::kOperator, 24},
    /* 25 load vector field           */ {G::kOperator, 25},
    /* 26 load string field           */ {G::kOperator, 26},
    /* 27 load entity field           */ {G::kOperator, 27},
    /* 28 load field-reference field  */ {G::kOperator, 28},
    /* 29 load function field         */ {G::kOperator, 29},
    /* 30 address of a field          */ {G::kOperator, 30},
    /* 31 store float                 */ {G::kStore, 0},
    /* 32 store vector                */ {G::kStore, 0},
    /* 33 store string                */ {G::kStore, 0},
    /* 34 store entity                */ {G::kStore, 0},
    /* 35 store field reference       */ {G::kStore, 0},
    /* 36 store function              */ {G::kStore, 0},
    /* 37 store float through address */ {G::kStore, 0},
    /* 38 store vector through address*/ {G::kStore, 0},
    /* 39 store string through address*/ {G::kStore, 0},
    /* 40 store entity through address*/ {G::kStore, 0},
    /* 41 store field ref. through    */ {G::kStore, 0},
    /* 42 store function through      */ {G::kStore, 0},
    /* 43 return                      */ {G::kReturn, 0},
    /* 44 not float                   */ {G::kNot, 0},
    /* 45 not vector                  */ {G::kNot, 0},
    /* 46 not string                  */ {G::kNot, 0},
    /* 47 not entity                  */ {G::kNot, 0},
    /* 48 not function                */ {G::kNot, 0},
    /* 49 jump if true                */ {G::kIf, 0},
    /* 50 jump if false               */ {G::kIfNot, 0},
    /* 51 call, 0 arguments           */ {G::kCall, 0},
    /* 52 call, 1 argument            */ {G::kCall, 0},
    /* 53 call, 2 arguments           */ {G::kCall, 0},
    /* 54 call, 3 arguments           */ {G::kCall, 0},
    /* 55 call, 4 arguments           */ {G::kCall, 0},
    /* 56 call, 5 arguments           */ {G::kCall, 0},
    /* 57 call, 6 arguments           */ {G::kCall, 0},
    /* 58 call, 7 arguments           */ {G::kCall, 0},
    /* 59 call, 8 arguments           */ {G::kCall, 0},
    /* 60 frame and think function    */ {G::kState, 0},
    /* 61 jump                        */ {G::kGoto, 0},
    /* 62 logical and                 */ {G::kLogic, 31},
    /* 63 logical or                  */ {G::kLogic, 32},
    /* 64 bitwise and                 */ {G::kLogic, 33},
    /* 65 bitwise or                  */ {G::kLogic, 34},
    /* 66 multiply in place           */ {G::kCompoundStore, 66},
    /* 67 multiply in place           */ {G::kCompoundStore, 67},
    /* 68 multiply in place, also c   */ {G::kSwappedOperator, 68},
    /* 69 none                        */ {G::kUnsupported, 0},
    /* 70 divide in place             */ {G::kCompoundStore, 70},
    /* 71 divide in place, also c     */ {G::kSwappedOperator, 71},
    /* 72 add in place                */ {G::kCompoundStore, 72},
    /* 73 add in place                */ {G::kCompoundStore, 73},
    /* 74 add in place, also c        */ {G::kSwappedOperator, 74},
    /* 75 add in place, also c        */ {G::kSwappedOperator, 75},
    /* 76 subtract in place           */ {G::kCompoundStore, 76},
    /* 77 subtract in place           */ {G::kCompoundStore, 77},
    /* 78 subtract in place, also c   */ {G::kSwappedOperator, 78},
    /* 79 subtract in place, also c   */ {G::kSwappedOperator, 79},
    /* 80 array fetch, float          */ {G::kIndex, 80},
    /* 81 array fetch, vector         */ {G::kIndex, 81},
    /* 82 none                        */ {G::kUnsupported, 0},
    /* 83 none                        */ {G::kUnsupported, 0},
    /* 84 none                        */ {G::kUnsupported, 0},
    /* 85 two-operand "--->"          */ {G::kOperator, 85},
    /* 86 none                        */ {G::kUnsupported, 0},
    /* 87 set next think              */ {G::kPseudoCall, 0},
    /* 88 bit set in place            */ {G::kCompoundStore, 88},
    /* 89 bit set in place            */ {G::kCompoundStore, 89},
    /* 90 in-place "(?)"              */ {G::kCompoundStore, 90},
    /* 91 bit clear in place          */ {G::kCompoundStore, 91},
    /* 92 random, 0 arguments         */ {G::kPseudoCall, 0},
    /* 93 random, 1 argument          */ {G::kPseudoCall, 0},
    /* 94 random, 2 arguments         */ {G::kPseudoCall, 0},
    /* 95 random vector, 0 arguments  */ {G::kPseudoCall, 0},
    /* 96 random vector, 1 argument   */ {G::kPseudoCall, 0},
    /* 97 random vector, 2 arguments  */ {G::kPseudoCall, 0},
}};

// The value types the translation keeps, as the image numbers them: string, float, vector,
// entity, function; 0 for what it leaves untyped (fields, pointers, no value).
constexpr std::uint8_t Tracked(platform::OperandType type) {
    using enum platform::OperandType;
    switch (type) {
        case kString: return 1;
        case kFloat: return 2;
        case kVector: return 3;
        case kEntity: return 4;
        case kFunction: return 6;
        default: return 0;
    }
}

// A row from the instruction table: Quake's operators keep their result and operand types (a
// field load only its result), its stores the type stored, except that a plain vector or
// function store keeps none; Hexen II's opcodes keep no types.
constexpr OpcodeRow RowFor(std::size_t op) {
    constexpr std::size_t kStoreVector = 32;
    constexpr std::size_t kStoreFunction = 36;
    const platform::OpcodeInfo& info = platform::kOpcodeTable[op];
    OpcodeRow row{translations[op].group, 0, 0, 0, translations[op].opIndex};
    if (info.family != platform::OpcodeFamily::kQuake) return row;
    if (row.group == G::kOperator) {
        row.result = Tracked(info.c);
        if (info.b != platform::OperandType::kField) {
            row.a = Tracked(info.a);
            row.b = Tracked(info.b);
        }
    }
    if (row.group == G::kStore && op != kStoreVector && op != kStoreFunction) row.result = Tracked(info.a);
    return row;
}

constexpr std::array<OpcodeRow, kOpcodeCount> MakeRows() {
    std::array<OpcodeRow, kOpcodeCount> rows{};
    for (std::size_t op = 0; op < rows.size(); ++op) rows[op] = RowFor(op);
    return rows;
}

constexpr std::array<OpcodeRow, kOpcodeCount> opcodeRows = MakeRows();
static_assert(platform::kOpcodeTable[kOpcodeCount - 1].name == "RANDV2", "morlo32 reads up to Hexen II's random vector");

struct OperatorRow {
    std::string_view text;
    std::int32_t precedence;
};

// Indexes that no node carries hold the empty text and precedence 99.
constexpr std::array<OperatorRow, kOperatorCount> MakeOperators() {
    std::array<OperatorRow, kOperatorCount> table{};
    for (auto& entry : table) entry = {"", 99};
    auto set = [&table](int from, int to, std::string_view text, std::int32_t precedence) {
        for (int i = from; i <= to; ++i) table[i] = {text, precedence};
    };
    set(0, 0, " = ", 60);
    set(1, 4, " * ", 20);
    set(5, 5, " / ", 20);
    set(6, 7, " + ", 30);
    set(8, 9, " - ", 30);
    set(10, 14, " == ", 40);
    set(15, 19, " != ", 40);
    set(20, 20, " <= ", 40);
    set(21, 21, " >= ", 40);
    set(22, 22, " < ", 40);
    set(23, 23, " > ", 40);
    set(24, 30, ".", 10);
    set(31, 31, " && ", 50);
    set(32, 32, " || ", 50);
    set(33, 33, " & ", 50);
    set(34, 34, " | ", 50);
    set(66, 68, " *= ", 99);
    set(70, 71, " /= ", 99);
    set(72, 75, " += ", 99);
    set(76, 79, " -= ", 99);
    set(80, 81, "", 15);
    set(85, 85, "--->", 99);
    set(88, 89, " |= ", 99);
    set(90, 90, "(?)", 99);
    set(91, 91, " &!= ", 99);
    return table;
}

constexpr std::array<OperatorRow, kOperatorCount> operatorRows = MakeOperators();

// The not instructions 44 to 48.
constexpr std::array<std::uint8_t, 5> notTypes = {2, 0, 1, 4, 6};

}  // namespace

Group GroupOf(std::uint16_t opcode) { return opcode < kOpcodeCount ? opcodeRows[opcode].group : Group::kUnsupported; }

const OpcodeRow& RowOf(std::uint16_t opcode) { return opcodeRows[opcode]; }

std::uint8_t ResultType(std::uint16_t opcode) { return opcode < kOpcodeCount ? opcodeRows[opcode].result : 0; }
std::uint8_t OperandAType(std::uint16_t opcode) { return opcode < kOpcodeCount ? opcodeRows[opcode].a : 0; }
std::uint8_t OperandBType(std::uint16_t opcode) { return opcode < kOpcodeCount ? opcodeRows[opcode].b : 0; }

std::uint8_t OperatorIndex(std::uint16_t opcode) { return opcode < kOpcodeCount ? opcodeRows[opcode].opIndex : 0; }

std::string_view OperatorText(std::uint8_t opIndex) {
    return opIndex < kOperatorCount ? operatorRows[opIndex].text : std::string_view{};
}

std::int32_t OperatorPrecedence(std::uint8_t opIndex) {
    return opIndex < kOperatorCount ? operatorRows[opIndex].precedence : 99;
}

std::uint8_t NotType(std::uint16_t opcode) {
    return opcode >= 44 && opcode <= 48 ? notTypes[opcode - 44] : 0;
}

}  // namespace morlo::decompiler
