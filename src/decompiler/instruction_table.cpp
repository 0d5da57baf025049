#include "decompiler/instruction_table.h"

namespace morlo::decompiler {
namespace {

using G = Group;

// One row per opcode: group, result type, operand a type, operand b type, operator index.
constexpr std::array<OpcodeRow, kOpcodeCount> opcodeRows = {{
    /*  0 end of function             */ {G::kEnd, 0, 0, 0, 0},
    /*  1 float * float               */ {G::kOperator, 2, 2, 2, 1},
    /*  2 vector * vector (dot)       */ {G::kOperator, 2, 3, 3, 2},
    /*  3 float * vector              */ {G::kOperator, 3, 2, 3, 3},
    /*  4 vector * float              */ {G::kOperator, 3, 3, 2, 4},
    /*  5 float / float               */ {G::kOperator, 2, 2, 2, 5},
    /*  6 float + float               */ {G::kOperator, 2, 2, 2, 6},
    /*  7 vector + vector             */ {G::kOperator, 3, 3, 3, 7},
    /*  8 float - float               */ {G::kOperator, 2, 2, 2, 8},
    /*  9 vector - vector             */ {G::kOperator, 3, 3, 3, 9},
    /* 10 == floats                   */ {G::kOperator, 2, 2, 2, 10},
    /* 11 == vectors                  */ {G::kOperator, 2, 3, 3, 11},
    /* 12 == strings                  */ {G::kOperator, 2, 1, 1, 12},
    /* 13 == entities                 */ {G::kOperator, 2, 4, 4, 13},
    /* 14 == functions                */ {G::kOperator, 2, 6, 6, 14},
    /* 15 != floats                   */ {G::kOperator, 2, 2, 2, 15},
    /* 16 != vectors                  */ {G::kOperator, 2, 3, 3, 16},
    /* 17 != strings                  */ {G::kOperator, 2, 1, 1, 17},
    /* 18 != entities                 */ {G::kOperator, 2, 4, 4, 18},
    /* 19 != functions                */ {G::kOperator, 2, 6, 6, 19},
    /* 20 <=                          */ {G::kOperator, 2, 2, 2, 20},
    /* 21 >=                          */ {G::kOperator, 2, 2, 2, 21},
    /* 22 <                           */ {G::kOperator, 2, 2, 2, 22},
    /* 23 >                           */ {G::kOperator, 2, 2, 2, 23},
    /* 24 load float field            */ {G::kOperator, 2, 0, 0, 24},
    /* 25 load vector field           */ {G::kOperator, 3, 0, 0, 25},
    /* 26 load string field           */ {G::kOperator, 1, 0, 0, 26},
    /* 27 load entity field           */ {G::kOperator, 4, 0, 0, 27},
    /* 28 load field-reference field  */ {G::kOperator, 0, 0, 0, 28},
    /* 29 load function field         */ {G::kOperator, 6, 0, 0, 29},
    /* 30 address of a field          */ {G::kOperator, 0, 0, 0, 30},
    /* 31 store float                 */ {G::kStore, 2, 0, 0, 0},
    /* 32 store vector                */ {G::kStore, 0, 0, 0, 0},
    /* 33 store string                */ {G::kStore, 1, 0, 0, 0},
    /* 34 store entity                */ {G::kStore, 4, 0, 0, 0},
    /* 35 store field reference       */ {G::kStore, 0, 0, 0, 0},
    /* 36 store function              */ {G::kStore, 0, 0, 0, 0},
    /* 37 store float through address */ {G::kStore, 2, 0, 0, 0},
    /* 38 store vector through address*/ {G::kStore, 3, 0, 0, 0},
    /* 39 store string through address*/ {G::kStore, 1, 0, 0, 0},
    /* 40 store entity through address*/ {G::kStore, 4, 0, 0, 0},
    /* 41 store field ref. through    */ {G::kStore, 0, 0, 0, 0},
    /* 42 store function through      */ {G::kStore, 6, 0, 0, 0},
    /* 43 return                      */ {G::kReturn, 0, 0, 0, 0},
    /* 44 not float                   */ {G::kNot, 0, 0, 0, 0},
    /* 45 not vector                  */ {G::kNot, 0, 0, 0, 0},
    /* 46 not string                  */ {G::kNot, 0, 0, 0, 0},
    /* 47 not entity                  */ {G::kNot, 0, 0, 0, 0},
    /* 48 not function                */ {G::kNot, 0, 0, 0, 0},
    /* 49 jump if true                */ {G::kIf, 0, 0, 0, 0},
    /* 50 jump if false               */ {G::kIfNot, 0, 0, 0, 0},
    /* 51 call, 0 arguments           */ {G::kCall, 0, 0, 0, 0},
    /* 52 call, 1 argument            */ {G::kCall, 0, 0, 0, 0},
    /* 53 call, 2 arguments           */ {G::kCall, 0, 0, 0, 0},
    /* 54 call, 3 arguments           */ {G::kCall, 0, 0, 0, 0},
    /* 55 call, 4 arguments           */ {G::kCall, 0, 0, 0, 0},
    /* 56 call, 5 arguments           */ {G::kCall, 0, 0, 0, 0},
    /* 57 call, 6 arguments           */ {G::kCall, 0, 0, 0, 0},
    /* 58 call, 7 arguments           */ {G::kCall, 0, 0, 0, 0},
    /* 59 call, 8 arguments           */ {G::kCall, 0, 0, 0, 0},
    /* 60 frame and think function    */ {G::kState, 0, 0, 0, 0},
    /* 61 jump                        */ {G::kGoto, 0, 0, 0, 0},
    /* 62 logical and                 */ {G::kLogic, 0, 0, 0, 31},
    /* 63 logical or                  */ {G::kLogic, 0, 0, 0, 32},
    /* 64 bitwise and                 */ {G::kLogic, 0, 0, 0, 33},
    /* 65 bitwise or                  */ {G::kLogic, 0, 0, 0, 34},
    /* 66 multiply in place           */ {G::kCompoundStore, 0, 0, 0, 66},
    /* 67 multiply in place           */ {G::kCompoundStore, 0, 0, 0, 67},
    /* 68 multiply in place, also c   */ {G::kSwappedOperator, 0, 0, 0, 68},
    /* 69 none                        */ {G::kUnsupported, 0, 0, 0, 0},
    /* 70 divide in place             */ {G::kCompoundStore, 0, 0, 0, 70},
    /* 71 divide in place, also c     */ {G::kSwappedOperator, 0, 0, 0, 71},
    /* 72 add in place                */ {G::kCompoundStore, 0, 0, 0, 72},
    /* 73 add in place                */ {G::kCompoundStore, 0, 0, 0, 73},
    /* 74 add in place, also c        */ {G::kSwappedOperator, 0, 0, 0, 74},
    /* 75 add in place, also c        */ {G::kSwappedOperator, 0, 0, 0, 75},
    /* 76 subtract in place           */ {G::kCompoundStore, 0, 0, 0, 76},
    /* 77 subtract in place           */ {G::kCompoundStore, 0, 0, 0, 77},
    /* 78 subtract in place, also c   */ {G::kSwappedOperator, 0, 0, 0, 78},
    /* 79 subtract in place, also c   */ {G::kSwappedOperator, 0, 0, 0, 79},
    /* 80 array fetch, float          */ {G::kIndex, 0, 0, 0, 80},
    /* 81 array fetch, vector         */ {G::kIndex, 0, 0, 0, 81},
    /* 82 none                        */ {G::kUnsupported, 0, 0, 0, 0},
    /* 83 none                        */ {G::kUnsupported, 0, 0, 0, 0},
    /* 84 none                        */ {G::kUnsupported, 0, 0, 0, 0},
    /* 85 two-operand "--->"          */ {G::kOperator, 0, 0, 0, 85},
    /* 86 none                        */ {G::kUnsupported, 0, 0, 0, 0},
    /* 87 set next think              */ {G::kPseudoCall, 0, 0, 0, 0},
    /* 88 bit set in place            */ {G::kCompoundStore, 0, 0, 0, 88},
    /* 89 bit set in place            */ {G::kCompoundStore, 0, 0, 0, 89},
    /* 90 in-place "(?)"              */ {G::kCompoundStore, 0, 0, 0, 90},
    /* 91 bit clear in place          */ {G::kCompoundStore, 0, 0, 0, 91},
    /* 92 random, 0 arguments         */ {G::kPseudoCall, 0, 0, 0, 0},
    /* 93 random, 1 argument          */ {G::kPseudoCall, 0, 0, 0, 0},
    /* 94 random, 2 arguments         */ {G::kPseudoCall, 0, 0, 0, 0},
    /* 95 random vector, 0 arguments  */ {G::kPseudoCall, 0, 0, 0, 0},
    /* 96 random vector, 1 argument   */ {G::kPseudoCall, 0, 0, 0, 0},
    /* 97 random vector, 2 arguments  */ {G::kPseudoCall, 0, 0, 0, 0},
}};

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
