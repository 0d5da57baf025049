#pragma once
// Every opcode of the Quake, Hexen II and FTE instruction sets: its name, operator text, the
// operand types of slots a, b and c, and the instruction set that added it.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace morlo::program {

enum class OperandType : std::uint8_t {
    kNone,  // the slot is not used
    kVoid,
    kFloat,
    kVector,
    kString,
    kEntity,
    kField,
    kFunction,
    kPointer,
    kInteger,  // on a jump or bound slot: a signed immediate, not a global
    kUint,
    kInt64,
    kDouble,
    kVariant,
};

enum class OpcodeFamily : std::uint8_t { kQuake, kHexen2, kFte };

struct OpcodeInfo {
    std::string_view name;
    std::string_view operatorText;
    OperandType a;
    OperandType b;
    OperandType c;
    OpcodeFamily family;
};

inline constexpr std::size_t kOpcodeTableSize = 282;
extern const std::array<OpcodeInfo, kOpcodeTableSize> opcodeTable;

// The opcode's row, or none for a number no instruction set defines.
inline std::optional<OpcodeInfo> FindOpcode(std::uint32_t opcode) {
    if (opcode >= kOpcodeTableSize) return std::nullopt;
    return opcodeTable[opcode];
}

}  // namespace morlo::program
