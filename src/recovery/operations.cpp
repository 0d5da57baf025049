/*
 * Builds, at compile time, the table that tells the recovery passes how each opcode uses its three
 * slots. Every opcode below the platform table's size is first sorted into a form by number; the
 * form, together with the operand types the platform table gives, then settles how many slots are
 * read, in which order, and where a fresh result lands. ShapeOf and the helpers on top of it index
 * this table by opcode, so a wrong form here misleads reads, results and printing alike.
 */
#include "recovery/operations.h"

#include <array>

#include "platform/opcodes.h"

namespace morlo::recovery {
namespace {

// FTE's opcodes from 105 on, as far as fteqcc emits them.
constexpr Form FteFormOf(std::uint32_t op) {
    // CallArguments counts these from 105, so 105 passes one argument and 112 passes eight.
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
        // 124 and 125, among others, end here: an unsupported form counts no reads and no result.
        default: return Form::kUnsupported;
    }
}

// The upper bounds work only in this order, each taking what the tests before it left: 26 fails
// `<= 23` and so is a load, 45 passes the test for 43 and is a kNot. Everything from 66 to 104 has
// its own case, so FteFormOf sees only 105 and above.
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

// Types without a counterpart here become kVoid, which ResultOf takes to mean that the opcode has
// no c.
constexpr std::uint8_t BaseOf(platform::OperandType type) {
    using platform::OperandType;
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

// Counts only slots that hold operands. Jump distances and plain store destinations are left out,
// so kIf and kStore read just a, while a store through a pointer also reads the pointer in b.
constexpr std::uint8_t ReadCount(std::uint32_t op, Form form) {
    switch (form) {
        case Form::kBinary:
        case Form::kLoad:
        case Form::kAddress:
        case Form::kState:
        case Form::kCycleState:
        case Form::kThinkTime:
        case Form::kIndex:
        case Form::kArrayAddress:
        case Form::kLoadPointer:
        case Form::kStorePointer:
        case Form::kCompoundStore:
        case Form::kCompoundStorePointer:
            return 2;
        case Form::kRandom:
            // 92 and 95 read nothing, 94 and 97 read both a and b.
            return static_cast<std::uint8_t>(RandomArguments(op));
        case Form::kCase:
            // A plain case keeps its jump in b; a range needs a and b for its bounds and jumps by
            // c.
            return op == kCaseRange ? 2 : 1;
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

// Stores and calls give kNone because they write no fresh value into c: a store's target is b.
constexpr OpcodeShape::Result ResultOf(Form form, std::uint8_t cBase) {
    switch (form) {
        case Form::kBinary:
        case Form::kLoad:
        case Form::kAddress:
        case Form::kNot:
        case Form::kIndex:
        case Form::kConvert:
        case Form::kArrayAddress:
        case Form::kLoadPointer:
            return OpcodeShape::Result::kC;
        case Form::kCompoundStorePointer:
            return cBase == kVoid ? OpcodeShape::Result::kNone : OpcodeShape::Result::kGivenC;
        case Form::kRandom:
            return OpcodeShape::Result::kGivenC;
        default:
            return OpcodeShape::Result::kNone;
    }
}

}  // namespace

constexpr std::array<OpcodeShape, platform::kOpcodeTableSize> kOpcodeShapes = [] {
    std::array<OpcodeShape, platform::kOpcodeTableSize> shapes{};
    for (std::uint32_t op = 0; op < platform::kOpcodeTableSize; ++op) {
        const platform::OpcodeInfo& info = platform::kOpcodeTable[op];
        OpcodeShape& shape = shapes[op];
        // The form must come first, and the bases before the result, since the later fields are
        // derived from them.
        shape.form = ClassifyOpcode(op);
        shape.base[0] = BaseOf(info.a);
        shape.base[1] = BaseOf(info.b);
        shape.base[2] = BaseOf(info.c);
        shape.reads = ReadCount(op, shape.form);
        // ReadSlots swaps a and b for these forms, which relies on ReadCount giving each of them
        // two reads.
        shape.readsBFirst = shape.form == Form::kStorePointer || shape.form == Form::kCompoundStore ||
                            shape.form == Form::kCompoundStorePointer;
        shape.result = ResultOf(shape.form, shape.base[2]);
    }
    return shapes;
}();

}  // namespace morlo::recovery
