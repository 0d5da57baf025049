#pragma once
// What each Quake opcode does, as far as rebuilding source from it needs to know.

#include <array>
#include <cstdint>

#include "platform/opcodes.h"
#include "program/program.h"
#include "recovery/catalog.h"

namespace morlo::recovery {

enum class Form : std::uint8_t {
    kDone,
    kBinary,         // c = a op b
    kLoad,           // c = a.b
    kAddress,        // c = &a.b
    kStore,          // b = a
    kStorePointer,   // *b = a
    kReturn,
    kNot,            // c = !a
    kIf,             // if (a) jump by b
    kIfNot,          // if (!a) jump by b
    kCall,           // call a with (op - CALL0) arguments
    kState,          // [a, b]
    kCycleState,     // [++ a..b] (Hexen II; weapon frames with opcode 86)
    kGoto,           // jump by a
    kCompoundStore,  // b op= a
    kCompoundStorePointer,  // *b op= a, and c = the new value where the opcode has a c
    kThinkTime,      // thinktime a : b
    kIndex,          // c = a[b] (Hexen II arrays)
    kRandom,         // RETURN = random(a, b), as many arguments as the opcode takes
    kSwitch,         // switch on a: jump by b to its cases (Hexen II)
    kCase,           // jump by b if the switch's value is a; a range's: by c if it lies in [a, b]
    kConvert,        // c = a as another type (FTE)
    kArrayAddress,   // c = &a[b] (FTE)
    kBoundCheck,     // stop unless c <= a < b: part of the index a names (FTE)
    kLoadPointer,    // c = *(a + b) (FTE)
    kUnsupported,    // outside the instruction set read so far
};

inline constexpr std::uint32_t kCall0 = 51;
inline constexpr std::uint32_t kCall1H = 105;
inline constexpr std::uint32_t kRandom0 = 92;
inline constexpr std::uint32_t kRandomVector0 = 95;
inline constexpr std::uint32_t kCaseRange = 104;

// How many arguments a random opcode takes.
constexpr int RandomArguments(std::uint32_t op) { return static_cast<int>((op - kRandom0) % 3); }

// How many arguments a call opcode passes.
inline std::uint32_t CallArguments(std::uint32_t op) { return op >= kCall1H ? op - kCall1H + 1 : op - kCall0; }
// FTE's calls pass the first two arguments in b and c whatever the dialect.
inline bool PassesArgumentsInCall(std::uint32_t op) { return op >= kCall1H; }

// What every pass asks of each instruction, worked out once per opcode: as calls, the answers
// were 7% of the instructions of a run on nodogs.
struct OpcodeShape {
    // kGivenC: c, where the compiler gave one past the reserved slots (fteqcc's random() leaves
    // its result in RETURN, its compound store through a pointer none at all).
    enum class Result : std::uint8_t { kNone, kC, kGivenC };
    Form form = Form::kUnsupported;
    std::uint8_t reads = 0;      // slots read as globals
    bool readsBFirst = false;    // the pointer or place in b was computed before the value in a
    Result result = Result::kNone;
    std::uint8_t base[3] = {};   // definition types of a, b and c
};
extern const std::array<OpcodeShape, platform::kOpcodeTableSize> kOpcodeShapes;

inline const OpcodeShape& ShapeOf(std::uint32_t op) {
    static constexpr OpcodeShape kOutside;
    return op < kOpcodeShapes.size() ? kOpcodeShapes[op] : kOutside;
}

inline Form FormOf(std::uint32_t op) { return ShapeOf(op).form; }
// The definition type of slot a, b or c of an opcode (kVoid where the slot is unused).
inline std::uint32_t OperandBase(std::uint32_t op, int slot) { return ShapeOf(op).base[slot]; }
// Slots an instruction reads as globals (at most three), in the order the compiler evaluated them.
inline int ReadSlots(const program::Instruction& s, std::uint32_t out[3]) {
    const OpcodeShape& shape = ShapeOf(s.op);
    out[0] = shape.readsBFirst ? s.b : s.a;
    out[1] = shape.readsBFirst ? s.a : s.b;
    out[2] = s.c;
    return shape.reads;
}
// The slot an instruction writes a fresh result into, or kNoIndex.
inline std::uint32_t ResultSlot(const program::Instruction& s) {
    switch (ShapeOf(s.op).result) {
        case OpcodeShape::Result::kC: return s.c;
        case OpcodeShape::Result::kGivenC: return s.c >= kReservedSlots ? s.c : kNoIndex;
        default: return kNoIndex;
    }
}

}  // namespace morlo::recovery
