#pragma once
// Statement trees share subtrees, so a hostile image can make one that is far too deep to
// print recursively or whose text grows exponentially. A statement that cannot simply be printed
// straight into the buffer (see direct_print.h) is measured before it is printed, visiting every
// shared subtree once.

#include <cstdint>

#include "text/node.h"

namespace morlo::text {

inline constexpr std::uint32_t kMaxStatementDepth = 4096;
inline constexpr std::uint64_t kMaxStatementText = 16u * 1024 * 1024;

class StatementMeasure {
public:
    // Stops the run with ProgramBreak when the statement's tree is more than kMaxStatementDepth
    // nodes deep or its Print would write more than kMaxStatementText bytes.
    static void Check(Node& statement);
    static bool Active() { return active_; }
    static void Count(std::uint64_t bytes);
    // Every Print writes its children through this, unless it prints directly.
    static void PrintChild(Node& child);
    static void Reset();

private:
    static bool active_;
    static std::uint32_t depth_;
    static std::uint32_t deepest_;
    static std::uint64_t counted_;
};

}  // namespace morlo::text
