#include "text/statement_limits.h"

#include <algorithm>
#include <unordered_map>

#include "platform/failure.h"
#include "text/indent.h"

namespace morlo::text {

namespace {

// What the check learnt of each subtree it measured; the printed text of a node that sits
// inside an expression does not change once translation is over. Kept here, not in the nodes:
// few statements are measured, and every node 8 bytes smaller is about 10% less memory to
// fault in on a run of many functions.
struct Measured {
    std::uint32_t depth;
    std::uint64_t size;
};
std::unordered_map<const Node*, Measured> measured;

}  // namespace

bool StatementMeasure::active_ = false;
std::uint32_t StatementMeasure::depth_ = 0;
std::uint32_t StatementMeasure::deepest_ = 0;
std::uint64_t StatementMeasure::counted_ = 0;

void StatementMeasure::Check(Node& statement) {
    // Printing a block line moves the indentation and clears the flag; the real print must
    // start from the same state.
    const std::uint8_t savedDepth = indentDepth;
    const bool savedSemicolon = needsSemicolon;
    active_ = true;
    depth_ = 1;
    deepest_ = 1;
    counted_ = 0;
    try {
        statement.Print();
    } catch (...) {
        active_ = false;
        throw;
    }
    active_ = false;
    indentDepth = savedDepth;
    needsSemicolon = savedSemicolon;
}

void StatementMeasure::Count(std::uint64_t bytes) {
    counted_ += bytes;
    if (counted_ > kMaxStatementText) throw ProgramBreak();
}

void StatementMeasure::PrintChild(Node& child) {
    if (!active_) {
        child.Print();
        return;
    }
    if (const auto known = measured.find(&child); known != measured.end()) {
        if (depth_ + known->second.depth > kMaxStatementDepth) throw ProgramBreak();
        deepest_ = std::max(deepest_, depth_ + known->second.depth);
        Count(known->second.size);
        return;
    }
    if (++depth_ > kMaxStatementDepth) throw ProgramBreak();
    const std::uint32_t outerDeepest = deepest_;
    const std::uint64_t start = counted_;
    deepest_ = depth_;
    child.Print();
    measured[&child] = {deepest_ - depth_ + 1, counted_ - start};
    deepest_ = std::max(outerDeepest, deepest_);
    --depth_;
}

void StatementMeasure::Reset() {
    active_ = false;
    depth_ = 0;
    deepest_ = 0;
    counted_ = 0;
    decltype(measured)().swap(measured);
}

}  // namespace morlo::text
