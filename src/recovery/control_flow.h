#pragma once
// A function's jumps as a graph of basic blocks, with what structuring asks of it: which block
// dominates which, in both directions, and the loops its back edges close.

#include <cstdint>
#include <limits>
#include <vector>

#include "program/program.h"

namespace morlo::recovery {

inline constexpr std::uint32_t kNoStatement = std::numeric_limits<std::uint32_t>::max();

struct BasicBlock {
    std::uint32_t begin = 0;  // statements [begin, end)
    std::uint32_t end = 0;
    std::uint32_t successors[2] = {kNoStatement, kNoStatement};  // blocks; fall-through first
    std::uint32_t successorCount = 0;
};

// A natural loop: `head` dominates the jump at `latch` that goes back to it.
struct Loop {
    std::uint32_t head = 0;    // statements
    std::uint32_t latch = 0;
    std::uint32_t parent = kNoStatement;  // the innermost loop around it, by index
};

class ControlFlow {
public:
    // The statements [first, end) of one function.
    ControlFlow(const program::Program& program, std::uint32_t first, std::uint32_t end);

    // The statement a jump goes to; kNoStatement for an instruction that does not jump and for
    // a jump outside [first, end), which strayJumps() lists.
    std::uint32_t Target(std::uint32_t statement) const;
    std::uint32_t end() const { return end_; }
    bool IsTarget(std::uint32_t statement) const { return isTarget_[statement - first_]; }
    const std::vector<std::uint32_t>& strayJumps() const { return stray_; }

    const std::vector<BasicBlock>& blocks() const { return blocks_; }
    std::uint32_t BlockOf(std::uint32_t statement) const { return blockOf_[statement - first_]; }
    bool Reachable(std::uint32_t block) const { return dominators_.Reached(block); }
    // How many blocks that the entry reaches go on to the block.
    std::uint32_t ReachedEntries(std::uint32_t block) const { return reachedEntries_[block]; }
    bool Dominates(std::uint32_t a, std::uint32_t b) const { return dominators_.Dominates(a, b); }
    // Blocks from which the function's end cannot be reached post-dominate nothing.
    bool PostDominates(std::uint32_t a, std::uint32_t b) const { return postDominators_.Dominates(a, b); }

    // By head, then widest first, so that an outer loop comes before the loops it holds.
    const std::vector<Loop>& loops() const { return loops_; }

    // Whether the opcode jumps, and whether it may also go on to the next statement.
    static bool Jumps(std::uint32_t op);
    static bool Conditional(std::uint32_t op);
    static bool Ends(std::uint32_t op);  // DONE or RETURN

private:
    // A tree of immediate dominators over nodes 0..n-1, numbered for constant-time queries.
    class DominatorTree {
    public:
        // successors/predecessors as offsets into `edges` (CSR); `root` is the entry node.
        void Build(std::uint32_t nodes, std::uint32_t root, const std::vector<std::uint32_t>& edgeStart,
                   const std::vector<std::uint32_t>& edges, const std::vector<std::uint32_t>& reverseStart,
                   const std::vector<std::uint32_t>& reverseEdges);
        bool Built() const { return !enter_.empty(); }
        bool Reached(std::uint32_t node) const { return enter_[node] != kNoStatement; }
        bool Dominates(std::uint32_t a, std::uint32_t b) const {
            return Reached(a) && Reached(b) && enter_[a] <= enter_[b] && leave_[b] <= leave_[a];
        }

    private:
        std::vector<std::uint32_t> enter_;
        std::vector<std::uint32_t> leave_;
    };

    void FindBlocks(const program::Program& program);
    void FindLoops();

    std::uint32_t first_;
    std::uint32_t end_;
    std::vector<std::uint32_t> targets_;  // by statement
    std::vector<bool> isTarget_;
    std::vector<std::uint32_t> stray_;
    std::vector<BasicBlock> blocks_;
    std::vector<std::uint32_t> blockOf_;
    std::vector<std::uint32_t> reachedEntries_;
    DominatorTree dominators_;
    DominatorTree postDominators_;
    DominatorTree unreachedDominators_;  // built only where some code is unreachable
    std::vector<Loop> loops_;
};

}  // namespace morlo::recovery
