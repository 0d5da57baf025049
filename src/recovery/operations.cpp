#include "recovery/operations.h"

#include <array>
#include <utility>

#include "platform/opcodes.h"

namespace morlo::recovery {
namespace {

// FTE's opcodes from 105 on, as far as fteqcc emits them.
constexpr Form FteFormOf(std::uint32_t op) {
    if (op >= 105 && op <= 112) return Form::kCall;
    if ((op >= 113 && op <= 115) || op == 152) return Form::kStore;
    if ((op >= 116 && op <= 121) || (op >= 130 && op <= 135) || (op >= 139 && op <= 142) || (op >= 161 && op <= 176) ||
        (op >= 179 && op <= 196))
        return Form::kBinary;
    switch (op) {
        case 122: case 123: return Form::kConvert;
        case 126: case 153: return Form::kLoad;
        case 127: case 128: case 129: case 177: return Form::kStorePointer;
        case 136: case 218: return Form::kIfNot;
        case 137: case 217: return Form::kIf;
        case 138: return Form::kNot;
        case 143: case 144: return Form::kArrayAddress;  // an array's element, a pointer's
        case 145: case 146: case 147: case 148: case 149: case 150: case 151: case 178: return Form::kIndex;
        case 211: return Form::kBoundCheck;
        case 154: case 155: case 156: case 157: case 158: case 159: case 160: return Form::kLoadPointer;
        default: return Form::kUnsupported;
    }
}

constexpr Form ClassifyOpcode(std::uint32_t op) {
    if (op == 0) return Form::kDone;
    if (op <= 23 || (op >= 62 && op <= 65)) return Form::kBinary;
    if (op <= 29) return Form::kLoad;
    if (op == 30) return Form::kAddress;
    if (op <= 36) return Form::kStore;
    if (op <= 42) return Form::kStorePointer;
    if (op == 43) return Form::kReturn;
    if (op <= 48) return Form::kNot;
    if (op == 49) return Form::kIf;
    if (op == 50) return Form::kIfNot;
    if (op <= 59) return Form::kCall;
    if (op == 60) return Form::kState;
    if (op == 61) return Form::kGoto;
    switch (op) {
        case 66: case 67: case 70: case 72: case 73: case 76: case 77: case 88: case 90:
            return Form::kCompoundStore;
        case 68: case 69: case 71: case 74: case 75: case 78: case 79: case 89: case 91:
            return Form::kCompoundStorePointer;
        case 80: case 81: case 82: case 83: case 84:
            return Form::kIndex;
        case 85: case 86:
            return Form::kCycleState;
        case 87:
            return Form::kThinkTime;
        case 92: case 93: case 94: case 95: case 96: case 97:
            return Form::kRandom;
        case 98: case 99: case 100: case 101: case 102:
            return Form::kSwitch;
        case 103: case kCaseRange:
            return Form::kCase;
        default:
            return FteFormOf(op);
    }
}

// Asked many times for every instruction: looked up, not worked out (2% of a run on nodogs).
constexpr std::array<Form, platform::kOpcodeTableSize> kForms = [] {
    std::array<Form, platform::kOpcodeTableSize> forms{};
    for (std::uint32_t op = 0; op < platform::kOpcodeTableSize; ++op) forms[op] = ClassifyOpcode(op);
    return forms;
}();

}  // namespace

Form FormOf(std::uint32_t op) { return op < platform::kOpcodeTableSize ? kForms[op] : Form::kUnsupported; }

std::uint32_t OperandBase(std::uint32_t op, int slot) {
    using platform::OperandType;
    const auto info = platform::FindOpcode(op);
    if (!info) return kVoid;
    const OperandType type = slot == 0 ? info->a : slot == 1 ? info->b : info->c;
    switch (type) {
        case OperandType::kFloat: return kFloat;
        case OperandType::kVector: return kVector;
        case OperandType::kString: return kString;
        case OperandType::kEntity: return kEntity;
        case OperandType::kField: return kField;
        case OperandType::kFunction: return kFunction;
        case OperandType::kPointer: return kPointer;
        case OperandType::kInteger: return kInteger;
        default: return kVoid;
    }
}

int ReadSlots(const program::Instruction& s, std::uint32_t out[3]) {
    out[0] = s.a;
    out[1] = s.b;
    out[2] = s.c;
    switch (FormOf(s.op)) {
        case Form::kBinary:
        case Form::kLoad:
        case Form::kAddress:
        case Form::kState:
        case Form::kCycleState:
        case Form::kThinkTime:
        case Form::kIndex:
        case Form::kArrayAddress:
        case Form::kLoadPointer:
            return 2;
        case Form::kStorePointer:
        case Form::kCompoundStore:
        case Form::kCompoundStorePointer:
            std::swap(out[0], out[1]);  // the pointer was computed before the value
            return 2;
        case Form::kRandom:
            return RandomArguments(s.op);
        case Form::kCase:
            return s.op == kCaseRange ? 2 : 1;
        case Form::kCall:
            return 3;  // Hexen II passes the first two arguments in b and c; elsewhere they are 0
        case Form::kStore:
        case Form::kNot:
        case Form::kSwitch:
        case Form::kConvert:
        case Form::kIf:
        case Form::kIfNot:
        case Form::kReturn:
        case Form::kDone:
            return 1;
        default:
            return 0;
    }
}

std::uint32_t ResultSlot(const program::Instruction& s) {
    switch (FormOf(s.op)) {
        case Form::kBinary:
        case Form::kLoad:
        case Form::kAddress:
        case Form::kNot:
        case Form::kIndex:
        case Form::kConvert:
        case Form::kArrayAddress:
        case Form::kLoadPointer:
            return s.c;
        case Form::kCompoundStorePointer:
            return OperandBase(s.op, 2) == kVoid ? kNoIndex : s.c;
        case Form::kRandom:
            return s.c >= kReservedSlots ? s.c : kNoIndex;
        default:
            return kNoIndex;
    }
}

}  // namespace morlo::recovery
