#pragma once
// Statement lines printed once: straight into outFile's spare buffer room, with the depth
// counted as the statement limits count it, instead of being measured first and printed then.
// The attempt gives up wherever it could behave otherwise than measuring and printing: a tree
// too deep, text that does not fit the room or the output allowance (a measured print would
// hand the buffer to the system or stop the run there), a console line, anything thrown.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/short_copy.h"
#include "text/node.h"
#include "text/statement_limits.h"

namespace morlo::text {

class DirectPrint {
public:
    // Runs writeLine on the statements in turn, with every write put into the spare room, until
    // the attempt at one of them gives up; keeps the text of those before it and answers how
    // many they are. The buffer, the allowance and the indentation state are as the last of
    // them left them: one attempt for all of a function's lines, not one a line, saves a run
    // of many functions 4% of its instructions.
    static std::size_t WriteWhileItFits(std::span<Node* const> statements, void (*writeLine)(Node&));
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
