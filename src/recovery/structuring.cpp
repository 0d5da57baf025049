#include "recovery/structuring.h"

#include <algorithm>

namespace morlo::recovery {
namespace {

constexpr std::uint32_t kGoto = 61;
// Longer tails are not worth repeating at every jump to them.
constexpr std::uint32_t kTailLength = 32;

// One past the DONE or RETURN that ends the straight code from `start`, or kNoStatement.
std::uint32_t TailEnd(const program::Program& program, const ControlFlow& flow, std::uint32_t start) {
    for (std::uint32_t k = start; k < start + kTailLength && k < flow.end(); ++k) {
        const std::uint32_t op = program.statements[k].op;
        if (ControlFlow::Ends(op)) return k + 1;
        if (ControlFlow::Jumps(op) || (k > start && flow.IsTarget(k))) return kNoStatement;
    }
    return kNoStatement;
}

}  // namespace

JumpMeaning MeaningOfJump(const program::Program& program, const ControlFlow& flow, std::uint32_t target,
                          const JumpScope& scope) {
    using Kind = JumpMeaning::Kind;
    // A break threaded on past the jumps where the loop or switch ends, and a continue past the
    // jump a loop begins with.
    const auto threaded = [&](std::uint32_t to) {
        for (int step = 0; step < kThreadingSteps && to < flow.end() && program.statements[to].op == kGoto; ++step)
            to = flow.Target(to);
        return to;
    };
    const std::uint32_t breakEnd = threaded(scope.breakTo);
    const std::uint32_t continueEnd = threaded(scope.continueTo);
    const std::uint32_t first = target;
    for (int step = 0; step < kThreadingSteps; ++step) {
        if (target == kNoStatement) return {Kind::kReturn, kNoStatement};
        if (target == scope.breakTo) return {Kind::kBreak, target};
        if (target == scope.continueTo) return {Kind::kContinue, target};
        if (target == breakEnd) return {Kind::kBreak, target};
        if (target == continueEnd) return {Kind::kContinue, target};
        const std::uint32_t op = program.statements[target].op;
        if (ControlFlow::Ends(op)) return {Kind::kReturn, target};
        if (op != kGoto) {
            const std::uint32_t tailEnd = TailEnd(program, flow, target);
            if (tailEnd != kNoStatement) return {Kind::kTail, target, tailEnd};
            return {Kind::kGoto, first};
        }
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
