#include "text/statement_limits.h"

#include <algorithm>

#include "platform/failure.h"
#include "text/indent.h"

namespace morlo::text {

// A measured depth and size are at most the limits, which the node's fields hold.
static_assert(kMaxStatementDepth <= UINT16_MAX && kMaxStatementText <= UINT32_MAX);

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
    if (child.measuredDepth_ != 0) {
        if (depth_ + child.measuredDepth_ > kMaxStatementDepth) throw ProgramBreak();
        deepest_ = std::max(deepest_, depth_ + child.measuredDepth_);
        Count(child.measuredSize_);
        return;
    }
    if (++depth_ > kMaxStatementDepth) throw ProgramBreak();
    const std::uint32_t outerDeepest = deepest_;
    const std::uint64_t start = counted_;
    deepest_ = depth_;
    child.Print();
    child.measuredDepth_ = static_cast<std::uint16_t>(deepest_ - depth_ + 1);
    child.measuredSize_ = static_cast<std::uint32_t>(counted_ - start);
    deepest_ = std::max(outerDeepest, deepest_);
    --depth_;
}

void StatementMeasure::Reset() {
    active_ = false;
    depth_ = 0;
    deepest_ = 0;
    counted_ = 0;
}

}  // namespace morlo::text
