/*
 * Compares the instruction table's lookups with rows written out by hand, without loading an
 * image. One set of lookups takes an opcode and gives its group, its operand and result types and
 * an operator index; the other takes that operator index and gives the printed text and the
 * precedence. The index often equals the opcode, but the stores share one index and the logic
 * operators are shifted down, so the two numbers must not be swapped for each other.
 */
#include "decompiler/instruction_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace morlo::decompiler {
namespace {

TEST(InstructionTable, TheHolesOfTheExtensionAndEverythingPast97AreUnsupported) {
    for (std::uint16_t opcode : {69, 82, 83, 84, 86, 98, 65535}) {
        SCOPED_TRACE(opcode);
        EXPECT_EQ(GroupOf(opcode), Group::kUnsupported);
    }
    // Their neighbours are real instructions.
    const struct {
        std::uint16_t opcode;
        Group group;
    } neighbours[] = {{68, Group::kSwappedOperator}, {70, Group::kCompoundStore}, {81, Group::kIndex},
                      {85, Group::kOperator},        {87, Group::kPseudoCall},    {97, Group::kPseudoCall}};
    // These rows sit right beside the holes, so a table shifted by one entry fails here: 68 and 70
    // enclose 69, 85 lies between 84 and 86, and 97 is the last supported opcode.
    for (const auto& row : neighbours) {
        SCOPED_TRACE(row.opcode);
        EXPECT_EQ(GroupOf(row.opcode), row.group);
    }
}

// A result of 0 means there is no type to infer. The two vector stores differ: 32 gives 0, while
// 38 gives 3, the vector type.
TEST(InstructionTable, OnlyTheStoresThatKnowTheirTypeInferAReturnType) {
    const struct {
        std::uint16_t opcode;
        std::uint8_t result;
    } stores[] = {{31, 2}, {32, 0}, {33, 1}, {34, 4}, {35, 0}, {36, 0},
                  {37, 2}, {38, 3}, {39, 1}, {40, 4}, {41, 0}, {42, 6}};
    for (const auto& row : stores) {
        SCOPED_TRACE(row.opcode);
        EXPECT_EQ(GroupOf(row.opcode), Group::kStore);
        EXPECT_EQ(ResultType(row.opcode), row.result);
        EXPECT_EQ(OperatorIndex(row.opcode), kAssignment);
    }
}

TEST(InstructionTable, OperandTypesOfTheOddRows) {
    const struct {
        std::uint16_t opcode;
        std::uint8_t result, a, b;
    } rows[] = {
        {2, 2, 3, 3},  // dot product: two vectors give a float
        {24, 2, 0, 0}, {25, 3, 0, 0}, {26, 1, 0, 0}, {27, 4, 0, 0}, {28, 0, 0, 0}, {29, 6, 0, 0}, {30, 0, 0, 0},
        {62, 0, 0, 0},  // the logic operators and Hexen II's keep no types
        {85, 0, 0, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.opcode);
        EXPECT_EQ(ResultType(row.opcode), row.result);
        EXPECT_EQ(OperandAType(row.opcode), row.a);
        EXPECT_EQ(OperandBType(row.opcode), row.b);
    }
    const std::uint8_t notTypes[] = {2, 0, 1, 4, 6};  // not vector (45) asks for no type
    for (std::uint16_t opcode = 44; opcode <= 48; ++opcode) {
        SCOPED_TRACE(opcode);
        EXPECT_EQ(GroupOf(opcode), Group::kNot);
        // The array starts at opcode 44, so opcode 47 is checked against notTypes[3], which is 4.
        EXPECT_EQ(NotType(opcode), notTypes[opcode - 44]);
    }
}

// Opcodes 62 to 65 thus take indexes 31 to 34, right after the 30 of the "." operator. Those
// numbers are free as indexes because the stores, whose opcodes they are, use kAssignment.
TEST(InstructionTable, LogicOperatorsCarryTheirOpcodeLess31) {
    for (std::uint16_t opcode = 62; opcode <= 65; ++opcode) {
        SCOPED_TRACE(opcode);
        EXPECT_EQ(GroupOf(opcode), Group::kLogic);
        EXPECT_EQ(OperatorIndex(opcode), opcode - 31);
    }
}

TEST(InstructionTable, OperatorTextsAndPrecedences) {
    // One index from each line of the operator list, with an opcode whose node carries it
    // (0 where none or only the store group does).
    const struct {
        std::uint16_t opcode;
        std::uint8_t opIndex;
        std::string_view text;
        std::int32_t precedence;
    } rows[] = {
        {31, 0, " = ", 60},    {3, 3, " * ", 20},     {5, 5, " / ", 20},     {7, 7, " + ", 30},
        {8, 8, " - ", 30},     {14, 14, " == ", 40},  {15, 15, " != ", 40},  {20, 20, " <= ", 40},
        {21, 21, " >= ", 40},  {22, 22, " < ", 40},   {23, 23, " > ", 40},   {30, 30, ".", 10},
        {62, 31, " && ", 50},  {63, 32, " || ", 50},  {64, 33, " & ", 50},   {65, 34, " | ", 50},
        {0, 35, "", 99},       {0, 65, "", 99},       {68, 68, " *= ", 99},  {0, 69, "", 99},
        {71, 71, " /= ", 99},  {72, 72, " += ", 99},  {79, 79, " -= ", 99},  {80, 80, "", 15},
        {0, 84, "", 99},       {85, 85, "--->", 99},  {0, 87, "", 99},       {89, 89, " |= ", 99},
        {90, 90, "(?)", 99},   {91, 91, " &!= ", 99},
    };
    // Precedence grows from 10 for "." to 60 for assignment, so the smaller number marks the
    // operator that binds tighter.
    for (const auto& row : rows) {
        // The cast makes the trace show a number; a std::uint8_t would be streamed as a character.
        SCOPED_TRACE(static_cast<int>(row.opIndex));
        if (row.opcode != 0) {
            EXPECT_EQ(OperatorIndex(row.opcode), row.opIndex);
        }
        EXPECT_EQ(OperatorText(row.opIndex), row.text);
        EXPECT_EQ(OperatorPrecedence(row.opIndex), row.precedence);
    }
}

}  // namespace
}  // namespace morlo::decompiler
