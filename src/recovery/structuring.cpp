#include "recovery/structuring.h"

#include <algorithm>

namespace morlo::recovery {
namespace {

constexpr std::uint32_t kGoto = 61;
// Compilers thread a jump through a few others at most; a longer chain, or a cycle, is a goto.
constexpr int kThreadingSteps = 64;

}  // namespace

JumpMeaning MeaningOfJump(const program::Program& program, const ControlFlow& flow, std::uint32_t target,
                          const JumpScope& scope) {
    using Kind = JumpMeaning::Kind;
    const std::uint32_t first = target;
    for (int step = 0; step < kThreadingSteps; ++step) {
        if (target == kNoStatement) return {Kind::kReturn, kNoStatement};
        if (target == scope.breakTo) return {Kind::kBreak, target};
        if (target == scope.continueTo) return {Kind::kContinue, target};
        const std::uint32_t op = program.statements[target].op;
        if (ControlFlow::Ends(op)) return {Kind::kReturn, target};
        if (op != kGoto) return {Kind::kGoto, first};
        const std::uint32_t next = flow.Target(target);
        if (next == kNoStatement) return {Kind::kReturn, kNoStatement};
        target = next;
    }
    return {Kind::kGoto, first};
}

const Loop* LoopStartingAt(const ControlFlow& flow, std::uint32_t head, std::uint32_t end) {
    const auto& loops = flow.loops();
    auto it = std::lower_bound(loops.begin(), loops.end(), head,
                               [](const Loop& loop, std::uint32_t h) { return loop.head < h; });
    for (; it != loops.end() && it->head == head; ++it)
        if (it->latch < end) return &*it;
    return nullptr;
}

}  // namespace morlo::recovery
