#include "recovery/control_flow.h"

#include <algorithm>
#include <utility>

namespace morlo::recovery {
namespace {

constexpr std::uint32_t kGoto = 61;
constexpr std::uint32_t kCase = 103;
constexpr std::uint32_t kCaseRange = 104;

// Hexen II's SWITCH_F to SWITCH_FNC: a jump to the switch's cases that never goes on.
bool IsSwitch(std::uint32_t op) { return op >= 98 && op <= 102; }

// The operand that holds a jump's offset.
std::uint32_t OffsetOf(const program::Instruction& s) {
    return s.op == kGoto ? s.a : s.op == kCaseRange ? s.c : s.b;
}

// Offsets into an edge list per node (compressed rows), from (from, to) pairs.
void Compress(std::uint32_t nodes, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& pairs,
              std::vector<std::uint32_t>& start, std::vector<std::uint32_t>& edges) {
    start.assign(nodes + 1, 0);
    for (const auto& [from, to] : pairs) ++start[from + 1];
    for (std::uint32_t n = 0; n < nodes; ++n) start[n + 1] += start[n];
    edges.assign(pairs.size(), 0);
    std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
    for (const auto& [from, to] : pairs) edges[next[from]++] = to;
}

}  // namespace

bool ControlFlow::Jumps(std::uint32_t op) { return op == kGoto || IsSwitch(op) || Conditional(op); }
bool ControlFlow::Conditional(std::uint32_t op) {
    return op == 49 || op == 50 || op == 136 || op == 137 || op == 217 || op == 218 || op == kCase || op == kCaseRange;
}
bool ControlFlow::Ends(std::uint32_t op) { return op == 0 || op == 43; }

ControlFlow::ControlFlow(const program::Program& program, std::uint32_t first, std::uint32_t end)
    : first_(first), end_(end) {
    FindBlocks(program);
    const auto count = static_cast<std::uint32_t>(blocks_.size());
    std::vector<std::pair<std::uint32_t, std::uint32_t>> forward;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> backward;
    for (std::uint32_t b = 0; b < count; ++b) {
        const BasicBlock& block = blocks_[b];
        for (std::uint32_t k = 0; k < block.successorCount; ++k) forward.emplace_back(b, block.successors[k]);
        if (block.successorCount == 0) forward.emplace_back(b, count);  // to the one exit
    }
    for (const auto& [from, to] : forward) backward.emplace_back(to, from);
    std::vector<std::uint32_t> start, edges, reverseStart, reverseEdges;
    Compress(count + 1, forward, start, edges);
    Compress(count + 1, backward, reverseStart, reverseEdges);
    dominators_.Build(count + 1, 0, start, edges, reverseStart, reverseEdges);
    postDominators_.Build(count + 1, count, reverseStart, reverseEdges, start, edges);
    // Code after a return that nothing reaches holds loops too, seen from where it begins: a
    // root of its own goes to the entry and to each unreached block that nothing before it
    // in the text goes to.
    const std::uint32_t root = count + 1;
    bool unreached = false;
    for (std::uint32_t b = 1; b < count; ++b) {
        if (dominators_.Reached(b)) continue;
        const auto from = reverseEdges.begin();
        if (std::any_of(from + reverseStart[b], from + reverseStart[b + 1], [b](std::uint32_t p) { return p < b; }))
            continue;
        forward.emplace_back(root, b);
        unreached = true;
    }
    if (unreached) {
        forward.emplace_back(root, 0);
        backward.clear();
        for (const auto& [from, to] : forward) backward.emplace_back(to, from);
        Compress(count + 2, forward, start, edges);
        Compress(count + 2, backward, reverseStart, reverseEdges);
        unreachedDominators_.Build(count + 2, root, start, edges, reverseStart, reverseEdges);
    }
    FindLoops();
}

std::uint32_t ControlFlow::Target(std::uint32_t statement) const { return targets_[statement - first_]; }

void ControlFlow::FindBlocks(const program::Program& program) {
    const std::uint32_t count = end_ - first_;
    targets_.assign(count, kNoStatement);
    isTarget_.assign(count, false);
    std::vector<bool> leader(count + 1, false);
    leader[0] = true;
    for (std::uint32_t i = first_; i < end_; ++i) {
        const auto& s = program.statements[i];
        if (Ends(s.op)) leader[i + 1 - first_] = true;
        if (!Jumps(s.op)) continue;
        leader[i + 1 - first_] = true;
        const std::int64_t target = static_cast<std::int64_t>(i) + program.JumpOffset(OffsetOf(s));
        if (target < first_ || target >= end_) {
            stray_.push_back(i);
            continue;
        }
        targets_[i - first_] = static_cast<std::uint32_t>(target);
        isTarget_[target - first_] = true;
        leader[target - first_] = true;
    }
    blockOf_.assign(count, 0);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (leader[i]) blocks_.push_back({first_ + i, first_ + i});
        blockOf_[i] = static_cast<std::uint32_t>(blocks_.size() - 1);
        blocks_.back().end = first_ + i + 1;
    }
    for (std::uint32_t b = 0; b < blocks_.size(); ++b) {
        BasicBlock& block = blocks_[b];
        const std::uint32_t last = block.end - 1;
        const std::uint32_t op = program.statements[last].op;
        const bool next = !Ends(op) && op != kGoto && !IsSwitch(op) && block.end < end_;
        if (next) block.successors[block.successorCount++] = b + 1;
        if (Jumps(op) && targets_[last - first_] != kNoStatement)
            block.successors[block.successorCount++] = blockOf_[targets_[last - first_] - first_];
    }
}

void ControlFlow::FindLoops() {
    for (std::uint32_t b = 0; b < blocks_.size(); ++b) {
        const std::uint32_t latch = blocks_[b].end - 1;
        const std::uint32_t target = targets_[latch - first_];
        // Only a jump back in the text closes a loop the source can write.
        const DominatorTree& tree = Reachable(b) || !unreachedDominators_.Built() ? dominators_ : unreachedDominators_;
        if (target != kNoStatement && target <= latch && tree.Dominates(blockOf_[target - first_], b))
            loops_.push_back({target, latch});
    }
    std::sort(loops_.begin(), loops_.end(), [](const Loop& x, const Loop& y) {
        return x.head != y.head ? x.head < y.head : x.latch > y.latch;
    });
    std::vector<std::uint32_t> open;
    for (std::uint32_t l = 0; l < loops_.size(); ++l) {
        while (!open.empty() && loops_[open.back()].latch < loops_[l].head) open.pop_back();
        if (!open.empty()) loops_[l].parent = open.back();
        open.push_back(l);
    }
}

void ControlFlow::DominatorTree::Build(std::uint32_t nodes, std::uint32_t root, const std::vector<std::uint32_t>& edgeStart,
                                       const std::vector<std::uint32_t>& edges,
                                       const std::vector<std::uint32_t>& reverseStart,
                                       const std::vector<std::uint32_t>& reverseEdges) {
    // Lengauer and Tarjan's semidominators, with path compression: O(m log n) whatever the
    // shape, where the simpler iterative schemes go quadratic on a jump back from everywhere.
    constexpr std::uint32_t kNone = kNoStatement;
    std::vector<std::uint32_t> number(nodes, kNone);  // preorder
    std::vector<std::uint32_t> vertex;
    std::vector<std::uint32_t> parent(nodes, kNone);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> stack{{root, edgeStart[root]}};
    number[root] = 0;
    vertex.push_back(root);
    while (!stack.empty()) {
        auto& [node, next] = stack.back();
        if (next == edgeStart[node + 1]) {
            stack.pop_back();
            continue;
        }
        const std::uint32_t to = edges[next++];
        if (number[to] != kNone) continue;
        number[to] = static_cast<std::uint32_t>(vertex.size());
        vertex.push_back(to);
        parent[to] = node;
        stack.emplace_back(to, edgeStart[to]);
    }
    std::vector<std::uint32_t> semi(nodes, kNone);
    std::vector<std::uint32_t> label(nodes);
    std::vector<std::uint32_t> ancestor(nodes, kNone);
    std::vector<std::uint32_t> idom(nodes, kNone);
    for (std::uint32_t n = 0; n < nodes; ++n) {
        semi[n] = number[n];
        label[n] = n;
    }
    std::vector<std::uint32_t> path;
    const auto eval = [&](std::uint32_t v) {
        if (ancestor[v] == kNone) return v;
        path.clear();
        for (std::uint32_t x = v; ancestor[ancestor[x]] != kNone; x = ancestor[x]) path.push_back(x);
        for (std::size_t k = path.size(); k-- > 0;) {
            const std::uint32_t y = path[k];
            const std::uint32_t up = ancestor[y];
            if (semi[label[up]] < semi[label[y]]) label[y] = label[up];
            ancestor[y] = ancestor[up];
        }
        return label[v];
    };
    std::vector<std::vector<std::uint32_t>> bucket(nodes);
    for (std::size_t k = vertex.size(); k-- > 1;) {
        const std::uint32_t w = vertex[k];
        for (std::uint32_t e = reverseStart[w]; e < reverseStart[w + 1]; ++e) {
            const std::uint32_t v = reverseEdges[e];
            if (number[v] == kNone) continue;
            const std::uint32_t u = eval(v);
            semi[w] = std::min(semi[w], semi[u]);
        }
        bucket[vertex[semi[w]]].push_back(w);
        ancestor[w] = parent[w];
        for (const std::uint32_t v : bucket[parent[w]]) {
            const std::uint32_t u = eval(v);
            idom[v] = semi[u] < semi[v] ? u : parent[w];
        }
        bucket[parent[w]].clear();
    }
    for (std::size_t k = 1; k < vertex.size(); ++k) {
        const std::uint32_t w = vertex[k];
        if (idom[w] != vertex[semi[w]]) idom[w] = idom[idom[w]];
    }
    // Entry and exit numbers of a walk over the tree answer "a dominates b" at once.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> children;
    for (std::uint32_t n = 0; n < nodes; ++n)
        if (n != root && idom[n] != kNoStatement) children.emplace_back(idom[n], n);
    std::vector<std::uint32_t> start, kids;
    Compress(nodes, children, start, kids);
    enter_.assign(nodes, kNoStatement);
    leave_.assign(nodes, kNoStatement);
    std::uint32_t clock = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> walk{{root, start[root]}};
    enter_[root] = clock++;
    while (!walk.empty()) {
        auto& [node, next] = walk.back();
        if (next < start[node + 1]) {
            const std::uint32_t child = kids[next++];
            enter_[child] = clock++;
            walk.emplace_back(child, start[child]);
            continue;
        }
        leave_[node] = clock++;
        walk.pop_back();
    }
}

}  // namespace morlo::recovery
