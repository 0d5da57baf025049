#include "platform/console.h"

#include <string>
#include <unistd.h>

#include "platform/fd_writer.h"

namespace morlo::console {
namespace {
int standardOutputFd = STDOUT_FILENO;
FdWriter standardOutput(standardOutputFd);
}  // namespace

void Write(std::string_view text) { standardOutput.Write(text); }
void WriteLine(std::string_view text) { standardOutput.WriteLine(text); }
void Flush() { standardOutput.Flush(); }
void Discard() { standardOutput.Discard(); }

std::size_t Buffered() { return standardOutput.Buffered().size(); }

bool IsStandardOutput(const int& fd) { return &fd == &standardOutputFd; }

void KeepPending(std::size_t length, std::string_view handedOver) {
    // What was not handed over is still in the buffer, at its start.
    const std::string pending = (std::string(handedOver) += standardOutput.Buffered()).substr(0, length);
    standardOutput.Refill(pending);
}

}  // namespace morlo::console
