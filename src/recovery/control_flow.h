#pragma once
// A function's jumps as a graph of basic blocks, with what structuring asks of it: which block
// dominates which, in both directions, and the loops its back edges close.

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "program/program.h"
#include "recovery/operations.h"

namespace morlo::recovery {

inline constexpr std::uint32_t kNoStatement = std::numeric_limits<std::uint32_t>::max();
// Compilers thread a jump through a few others at most; a longer chain, or a cycle, is a goto.
inline constexpr int kThreadingSteps = 64;

struct BasicBlock {
    std::uint32_t begin = 0;  // statements [begin, end)
    std::uint32_t end = 0;
    std::uint32_t successors[2] = {kNoStatement, kNoStatement};  // blocks; fall-through first
    std::uint32_t successorCount = 0;
};

// A natural loop: `head` dominates the jump at `latch` that goes back to it, or on to where the
// jump at `head` goes.
struct Loop {
    std::uint32_t head = 0;    // statements
    std::uint32_t latch = 0;
    std::uint32_t parent = kNoStatement;  // the innermost loop around it, by index
};

class ControlFlow {
public:
    ControlFlow() = default;
    // The statements [first, end) of one function.
    ControlFlow(const program::Program& program, std::uint32_t first, std::uint32_t end);

    // Forgets the function before and takes the statements [first, end) of another, in the
    // buffers the ones before left: a run analyses every function in one object, which spares
    // two dozen allocations a function (7% of the instructions of a run on nodogs).
    void Analyze(const program::Program& program, std::uint32_t first, std::uint32_t end);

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

    // Whether the opcode jumps, and whether it may also go on to the next statement. By form,
    // inline: asked of every statement by most passes (0.4% of a run on nodogs).
    static bool Jumps(std::uint32_t op) {
        const Form form = FormOf(op);
        return form == Form::kGoto || form == Form::kSwitch || Conditional(op);
    }
    static bool Conditional(std::uint32_t op) {
        const Form form = FormOf(op);
        return form == Form::kIf || form == Form::kIfNot || form == Form::kCase;
    }
    static bool Ends(std::uint32_t op) {  // DONE or RETURN
        const Form form = FormOf(op);
        return form == Form::kDone || form == Form::kReturn;
    }

private:
    // A tree of immediate dominators over nodes 0..n-1, numbered for constant-time queries.
    class DominatorTree {
    public:
        // successors/predecessors as offsets into `edges` (CSR); `root` is the entry node.
        void Build(std::uint32_t nodes, std::uint32_t root, const std::vector<std::uint32_t>& edgeStart,
                   const std::vector<std::uint32_t>& edges, const std::vector<std::uint32_t>& reverseStart,
                   const std::vector<std::uint32_t>& reverseEdges);
        // The tree of a root with one node below it.
        void BuildPair(std::uint32_t root, std::uint32_t child);
        void Clear() { enter_.clear(); }
        bool Built() const { return !enter_.empty(); }
        bool Reached(std::uint32_t node) const { return enter_[node] != kNoStatement; }
        bool Dominates(std::uint32_t a, std::uint32_t b) const {
            return Reached(a) && Reached(b) && enter_[a] <= enter_[b] && leave_[b] <= leave_[a];
        }

    private:
        // What the algorithm keeps of each node, in one place: a vector per field, and one per
        // bucket, were most of its time on the small functions most programs are made of.
        struct Node {
            std::uint32_t number = kNoStatement;  // preorder
            std::uint32_t parent = kNoStatement;
            std::uint32_t semi = kNoStatement;
            std::uint32_t label = 0;
            std::uint32_t ancestor = kNoStatement;
            std::uint32_t idom = kNoStatement;
            std::uint32_t bucket = kNoStatement;  // the first node whose semidominator this is
            std::uint32_t nextInBucket = kNoStatement;
            std::uint32_t firstChild = kNoStatement;  // in the dominator tree
            std::uint32_t nextSibling = kNoStatement;
        };

        std::vector<std::uint32_t> enter_;
        std::vector<std::uint32_t> leave_;
        // Of a build only, kept for the buffers.
        std::vector<Node> node_;
        std::vector<std::uint32_t> vertex_;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> stack_;  // a walk's nodes, each with its next edge
        std::vector<std::uint32_t> path_;
    };

    void FindBlocks(const program::Program& program);
    void FindLoops(const program::Program& program);
    std::uint32_t HeadBefore(const program::Program& program, std::uint32_t head) const;

    std::uint32_t first_ = 0;
    std::uint32_t end_ = 0;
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
    // Of an analysis only, kept for the buffers: the blocks' edges as compressed rows, and
    // reversed.
    std::vector<bool> leader_;
    std::vector<std::uint32_t> edgeStart_;
    std::vector<std::uint32_t> edges_;
    std::vector<std::uint32_t> reverseStart_;
    std::vector<std::uint32_t> reverseEdges_;
    std::vector<std::uint32_t> nextEdge_;
    std::vector<std::uint32_t> openLoops_;
};

}  // namespace morlo::recovery
