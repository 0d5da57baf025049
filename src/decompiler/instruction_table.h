#pragma once
// What the decompiler knows of each opcode, as constant tables read by opcode (the value types
// taken from the instruction table in platform/opcodes.h), and the operator texts and
// precedences read by a node's operator index.

#include <array>
#include <cstdint>
#include <string_view>

namespace morlo::decompiler {

enum class Group : std::uint8_t {
    kEnd,
    kOperator,
    kSwappedOperator,
    kCompoundStore,
    kStore,
    kReturn,
    kNot,
    kIf,
    kIfNot,
    kCall,
    kState,
    kGoto,
    kLogic,
    kIndex,
    kPseudoCall,
    kUnsupported,
};

inline constexpr int kOpcodeCount = 98;
inline constexpr int kOperatorCount = 92;
inline constexpr std::uint8_t kAssignment = 0;

struct OpcodeRow {
    Group group;
    std::uint8_t result;
    std::uint8_t a;
    std::uint8_t b;
    std::uint8_t opIndex;
};

// The translation group of an opcode; every opcode from 98 on is unsupported.
Group GroupOf(std::uint16_t opcode);
// The row of an opcode below kOpcodeCount, as every opcode of a supported group is.
const OpcodeRow& RowOf(std::uint16_t opcode);
// Per-opcode value types, for opcodes 1 to 91 (0 elsewhere).
std::uint8_t ResultType(std::uint16_t opcode);
std::uint8_t OperandAType(std::uint16_t opcode);
std::uint8_t OperandBType(std::uint16_t opcode);
// The operand type of the not instructions 44 to 48.
std::uint8_t NotType(std::uint16_t opcode);
// The operator index a node made for the opcode carries.
std::uint8_t OperatorIndex(std::uint16_t opcode);

std::string_view OperatorText(std::uint8_t opIndex);
std::int32_t OperatorPrecedence(std::uint8_t opIndex);

}  // namespace morlo::decompiler
