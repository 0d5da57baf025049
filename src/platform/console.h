#pragma once
// Standard output, buffered; every failed write ends the run with EInOutError.

#include <cstddef>
#include <string_view>

namespace morlo::console {

void Write(std::string_view text);
// Writes text and a CR LF line end.
void WriteLine(std::string_view text = {});
// Hands everything written so far to the operating system.
void Flush();
// Drops buffered text without writing it (after a failed write, or between in-process runs).
void Discard();

// What write_queue needs to put the buffer back as a failed write found it.
std::size_t Buffered();
bool IsStandardOutput(const int& fd);
// Makes the buffer hold the first `length` bytes of `handedOver` followed by the buffer.
void KeepPending(std::size_t length, std::string_view handedOver);

}  // namespace morlo::console
