#pragma once
// Standard output, buffered; every failed write ends the run with EInOutError.

#include <string_view>

namespace morlo::console {

void Write(std::string_view text);
// Writes text and a CR LF line end.
void WriteLine(std::string_view text = {});
// Hands everything written so far to the operating system.
void Flush();
// Drops buffered text without writing it (after a failed write, or between in-process runs).
void Discard();

}  // namespace morlo::console
