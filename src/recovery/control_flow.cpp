#include "recovery/control_flow.h"

#include <algorithm>
#include <utility>

namespace morlo::recovery {
namespace {

constexpr std::uint32_t kGoto = 61;

// Hexen II's SWITCH_F to SWITCH_FNC: a jump to the switch's cases that never goes on.
bool IsSwitch(std::uint32_t op) { return op >= 98 && op <= 102; }

// The operand that holds a jump's offset.
std::uint32_t OffsetOf(const program::Instruction& s) {
    return s.op == kGoto ? s.a : s.op == kCaseRange ? s.c : s.b;
}

// The same graph with every edge turned round, as offsets into an edge list per node; `next`
// is room to work in.
void Reversed(std::uint32_t nodes, const std::vector<std::uint32_t>& start, const std::vector<std::uint32_t>& edges,
              std::vector<std::uint32_t>& reverseStart, std::vector<std::uint32_t>& reverseEdges,
              std::vector<std::uint32_t>& next) {
    reverseStart.assign(nodes + 1, 0);
    for (const std::uint32_t to : edges) ++reverseStart[to + 1];
    for (std::uint32_t n = 0; n < nodes; ++n) reverseStart[n + 1] += reverseStart[n];
    reverseEdges.resize(edges.size());
    next.assign(reverseStart.begin(), reverseStart.end() - 1);
    for (std::uint32_t n = 0; n < nodes; ++n)
        for (std::uint32_t e = start[n]; e < start[n + 1]; ++e) reverseEdges[next[edges[e]]++] = n;
}

}  // namespace

ControlFlow::ControlFlow(const program::Program& program, std::uint32_t first, std::uint32_t end) {
    Analyze(program, first, end);
}

void ControlFlow::Analyze(const program::Program& program, std::uint32_t first, std::uint32_t end) {
    first_ = first;
    end_ = end;
    stray_.clear();
    blocks_.clear();
    loops_.clear();
    unreachedDominators_.Clear();
    FindBlocks(program);
    const auto count = static_cast<std::uint32_t>(blocks_.size());
    // Most functions are one block that goes on to the end (1707 of 2025 in nodogs): their
    // trees are known without the algorithm (3% of a run on nodogs).
    if (count == 1 && blocks_[0].successorCount == 0) {
        dominators_.BuildPair(0, 1);
        postDominators_.BuildPair(1, 0);
        reachedEntries_.assign(1, 0);
        FindLoops(program);
        return;
    }
    // Each block's successors, node `count` (the one exit) for a block without any, as offsets
    // into an edge list per node (compressed rows); and the same reversed.
    std::vector<std::uint32_t>& start = edgeStart_;
    std::vector<std::uint32_t>& edges = edges_;
    start.assign(count + 2, 0);
    edges.clear();
    for (std::uint32_t b = 0; b < count; ++b) {
        const BasicBlock& block = blocks_[b];
        for (std::uint32_t k = 0; k < block.successorCount; ++k) edges.push_back(block.successors[k]);
        if (block.successorCount == 0) edges.push_back(count);
        start[b + 1] = static_cast<std::uint32_t>(edges.size());
    }
    start[count + 1] = start[count];
    std::vector<std::uint32_t>& reverseStart = reverseStart_;
    std::vector<std::uint32_t>& reverseEdges = reverseEdges_;
    Reversed(count + 1, start, edges, reverseStart, reverseEdges, nextEdge_);
    dominators_.Build(count + 1, 0, start, edges, reverseStart, reverseEdges);
    postDominators_.Build(count + 1, count, reverseStart, reverseEdges, start, edges);
    reachedEntries_.assign(count, 0);
    for (std::uint32_t b = 0; b < count; ++b)
        for (std::uint32_t e = start[b]; e < start[b + 1]; ++e)
            if (edges[e] < count && dominators_.Reached(b)) ++reachedEntries_[edges[e]];
    // Code after a return or a jump that nothing reaches holds loops too, and closes them: a
    // compiler writes a while's jump back even after a body that ends in break or return. Such
    // code is seen as entered from the code before it in the text, where nothing earlier goes to it.
    std::vector<std::uint32_t> enteredInText;
    for (std::uint32_t b = 1; b < count; ++b) {
        if (dominators_.Reached(b)) continue;
        const auto from = reverseEdges.begin();
        if (std::none_of(from + reverseStart[b], from + reverseStart[b + 1], [b](std::uint32_t p) { return p < b; }))
            enteredInText.push_back(b);
    }
    if (!enteredInText.empty()) {
        std::vector<std::uint32_t> textStart(count + 2, 0);
        std::vector<std::uint32_t> textEdges;
        textEdges.reserve(edges.size() + enteredInText.size());
        auto entered = enteredInText.begin();
        for (std::uint32_t n = 0; n <= count; ++n) {
            textEdges.insert(textEdges.end(), edges.begin() + start[n], edges.begin() + start[n + 1]);
            if (entered != enteredInText.end() && *entered == n + 1) textEdges.push_back(*entered++);
            textStart[n + 1] = static_cast<std::uint32_t>(textEdges.size());
        }
        Reversed(count + 1, textStart, textEdges, reverseStart, reverseEdges, nextEdge_);
        unreachedDominators_.Build(count + 1, 0, textStart, textEdges, reverseStart, reverseEdges);
    }
    FindLoops(program);
}

std::uint32_t ControlFlow::Target(std::uint32_t statement) const { return targets_[statement - first_]; }

void ControlFlow::FindBlocks(const program::Program& program) {
    const std::uint32_t count = end_ - first_;
    targets_.assign(count, kNoStatement);
    isTarget_.assign(count, false);
    std::vector<bool>& leader = leader_;
    leader.assign(count + 1, false);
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
    blocks_.reserve(static_cast<std::size_t>(std::count(leader.begin(), leader.end() - 1, true)));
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

void ControlFlow::FindLoops(const program::Program& program) {
    for (std::uint32_t b = 0; b < blocks_.size(); ++b) {
        const std::uint32_t latch = blocks_[b].end - 1;
        const std::uint32_t target = targets_[latch - first_];
        // Only a jump back in the text closes a loop the source can write.
        const DominatorTree& tree = Reachable(b) || !unreachedDominators_.Built() ? dominators_ : unreachedDominators_;
        if (target != kNoStatement && target <= latch && tree.Dominates(blockOf_[target - first_], b))
            loops_.push_back({target, latch});
    }
    const auto byHead = [](const Loop& x, const Loop& y) { return x.head != y.head ? x.head < y.head : x.latch > y.latch; };
    std::sort(loops_.begin(), loops_.end(), byHead);
    bool moved = false;
    for (std::size_t l = 0; l < loops_.size();) {
        const std::uint32_t head = loops_[l].head;
        const std::uint32_t before = HeadBefore(program, head);
        moved = moved || before != head;
        for (; l < loops_.size() && loops_[l].head == head; ++l) loops_[l].head = before;
    }
    if (moved) std::sort(loops_.begin(), loops_.end(), byHead);
    std::vector<std::uint32_t>& open = openLoops_;
    open.clear();
    for (std::uint32_t l = 0; l < loops_.size(); ++l) {
        while (!open.empty() && loops_[open.back()].latch < loops_[l].head) open.pop_back();
        if (!open.empty()) loops_[l].parent = open.back();
        open.push_back(l);
    }
}

// -O3 threads a jump back to a loop's head that is a jump, such as a switch's to its tests,
// on to where that one goes: the loop begins at the jump before its head that every way into
// the loop comes through, where the code between belongs to the loop.
std::uint32_t ControlFlow::HeadBefore(const program::Program& program, std::uint32_t head) const {
    for (int step = 0; step < kThreadingSteps; ++step) {
        const std::uint32_t block = blockOf_[head - first_];
        const DominatorTree& tree = Reachable(block) || !unreachedDominators_.Built() ? dominators_ : unreachedDominators_;
        std::uint32_t before = kNoStatement;
        for (std::uint32_t e = reverseStart_[block]; e < reverseStart_[block + 1] && before == kNoStatement; ++e) {
            const std::uint32_t from = reverseEdges_[e];
            const std::uint32_t jump = from < blocks_.size() ? blocks_[from].end - 1 : kNoStatement;
            if (jump < head && program.statements[jump].op == kGoto && tree.Dominates(from, block)) before = jump;
        }
        if (before == kNoStatement) return head;
        for (std::uint32_t between = blockOf_[before - first_] + 1; between < block; ++between)
            if (tree.Reached(between) && !tree.Dominates(block, between)) return head;
        head = before;
    }
    return head;
}

void ControlFlow::DominatorTree::BuildPair(std::uint32_t root, std::uint32_t child) {
    enter_.assign(2, kNoStatement);
    leave_.assign(2, kNoStatement);
    enter_[root] = 0;
    enter_[child] = 1;
    leave_[child] = 2;
    leave_[root] = 3;
}

void ControlFlow::DominatorTree::Build(std::uint32_t nodes, std::uint32_t root, const std::vector<std::uint32_t>& edgeStart,
                                       const std::vector<std::uint32_t>& edges,
                                       const std::vector<std::uint32_t>& reverseStart,
                                       const std::vector<std::uint32_t>& reverseEdges) {
    // Lengauer and Tarjan's semidominators, with path compression: O(m log n) whatever the
    // shape, where the simpler iterative schemes go quadratic on a jump back from everywhere.
    constexpr std::uint32_t kNone = kNoStatement;
    std::vector<Node>& node = node_;
    std::vector<std::uint32_t>& vertex = vertex_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>>& stack = stack_;
    node.assign(nodes, Node{});
    vertex.clear();
    stack.clear();
    stack.emplace_back(root, edgeStart[root]);
    node[root].number = 0;
    vertex.push_back(root);
    while (!stack.empty()) {
        auto& [from, next] = stack.back();
        if (next == edgeStart[from + 1]) {
            stack.pop_back();
            continue;
        }
        const std::uint32_t to = edges[next++];
        if (node[to].number != kNone) continue;
        node[to].number = static_cast<std::uint32_t>(vertex.size());
        vertex.push_back(to);
        node[to].parent = from;
        stack.emplace_back(to, edgeStart[to]);
    }
    for (std::uint32_t n = 0; n < nodes; ++n) {
        node[n].semi = node[n].number;
        node[n].label = n;
    }
    std::vector<std::uint32_t>& path = path_;
    const auto eval = [&](std::uint32_t v) {
        if (node[v].ancestor == kNone) return v;
        path.clear();
        for (std::uint32_t x = v; node[node[x].ancestor].ancestor != kNone; x = node[x].ancestor) path.push_back(x);
        for (std::size_t k = path.size(); k-- > 0;) {
            Node& y = node[path[k]];
            const Node& up = node[y.ancestor];
            if (node[up.label].semi < node[y.label].semi) y.label = up.label;
            y.ancestor = up.ancestor;
        }
        return node[v].label;
    };
    for (std::size_t k = vertex.size(); k-- > 1;) {
        const std::uint32_t w = vertex[k];
        Node& at = node[w];
        for (std::uint32_t e = reverseStart[w]; e < reverseStart[w + 1]; ++e) {
            const std::uint32_t v = reverseEdges[e];
            if (node[v].number == kNone) continue;
            const std::uint32_t u = eval(v);
            at.semi = std::min(at.semi, node[u].semi);
        }
        Node& semidominator = node[vertex[at.semi]];
        at.nextInBucket = semidominator.bucket;
        semidominator.bucket = w;
        at.ancestor = at.parent;
        Node& parent = node[at.parent];
        for (std::uint32_t v = parent.bucket; v != kNone; v = node[v].nextInBucket) {
            const std::uint32_t u = eval(v);
            node[v].idom = node[u].semi < node[v].semi ? u : at.parent;
        }
        parent.bucket = kNone;
    }
    for (std::size_t k = 1; k < vertex.size(); ++k) {
        Node& w = node[vertex[k]];
        if (w.idom != vertex[w.semi]) w.idom = node[w.idom].idom;
    }
    // Entry and exit numbers of a walk over the tree answer "a dominates b" at once.
    for (std::uint32_t n = 0; n < nodes; ++n) {
        if (n == root || node[n].idom == kNone) continue;
        node[n].nextSibling = node[node[n].idom].firstChild;
        node[node[n].idom].firstChild = n;
    }
    enter_.assign(nodes, kNoStatement);
    leave_.assign(nodes, kNoStatement);
    std::uint32_t clock = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>>& walk = stack;  // empty since the first walk
    walk.emplace_back(root, node[root].firstChild);
    enter_[root] = clock++;
    while (!walk.empty()) {
        auto& [at, child] = walk.back();
        if (child != kNone) {
            const std::uint32_t next = child;
            child = node[next].nextSibling;
            enter_[next] = clock++;
            walk.emplace_back(next, node[next].firstChild);
            continue;
        }
        leave_[at] = clock++;
        walk.pop_back();
    }
}

}  // namespace morlo::recovery
