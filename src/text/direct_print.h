#pragma once
// Statement lines printed once: straight into outFile's spare buffer room, with the depth
// counted as the statement limits count it, instead of being measured first and printed then.
// The attempt gives up wherever it could behave otherwise than measuring and printing: a tree
// too deep, text that does not fit the room or the output allowance (a measured print would
// hand the buffer to the system or stop the run there), a console line, anything thrown.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/short_copy.h"
#include "text/node.h"
#include "text/statement_limits.h"

namespace morlo::text {

class DirectPrint {
public:
    // Runs writeLine(statement) with every write put into the spare room, and keeps the text.
    // Answers false, with the buffer, the allowance and the indentation state as they were,
    // when the attempt gave up.
    static bool TryWrite(Node& statement, void (*writeLine)(Node&));
    static bool Active() { return active_; }
    static void Put(std::string_view text) {
        if (text.size() > static_cast<std::size_t>(end_ - cursor_)) return GiveUp();
        cursor_ = CopyText(cursor_, text);
    }
    // Puts text and a CR LF line end.
    static void PutLine(std::string_view text) {
        Put(text);
        Put("\r\n");
    }
    // Every Print writes its children through this.
    static void PrintChild(Node& child) {
        if (visitsLeft_ == 0 || depth_ == kMaxStatementDepth) return GiveUp();
        --visitsLeft_;
        ++depth_;
        child.Print();
        --depth_;
    }
    // Ends the attempt: nothing more is written or visited.
    static void GiveUp();

private:
    static bool active_;
    static bool gaveUp_;
    // Where the next text goes, and the end of what the attempt may write.
    static char* cursor_;
    static char* end_;
    static std::uint32_t depth_;
    static std::uint32_t visitsLeft_;
};

}  // namespace morlo::text
