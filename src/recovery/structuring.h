#pragma once
// What a jump means where it stands: the end of a loop or of its pass, the function's end, or a
// place only a label names.

#include <cstdint>

#include "program/program.h"
#include "recovery/control_flow.h"

namespace morlo::recovery {

// Where `break` and `continue` go in the innermost loop around a statement.
struct JumpScope {
    std::uint32_t breakTo = kNoStatement;
    std::uint32_t continueTo = kNoStatement;
};

struct JumpMeaning {
    // kTail: straight code that ends the function, which the jump's source can repeat.
    enum class Kind : std::uint8_t { kBreak, kContinue, kReturn, kTail, kGoto };
    Kind kind = Kind::kGoto;
    // kReturn: the DONE or RETURN reached (kNoStatement: out of the function); kTail: where the
    // tail begins; kGoto: the statement the label goes before.
    std::uint32_t statement = kNoStatement;
    std::uint32_t tailEnd = kNoStatement;  // kTail: one past its DONE or RETURN
};

// A jump to `target` (kNoStatement: out of the function), followed through jumps to jumps
// as far as they lead.
JumpMeaning MeaningOfJump(const program::Program& program, const ControlFlow& flow, std::uint32_t target,
                          const JumpScope& scope);

// The loop that starts at `head` and closes before `end`, widest first; nullptr where none.
const Loop* LoopStartingAt(const ControlFlow& flow, std::uint32_t head, std::uint32_t end);

}  // namespace morlo::recovery
