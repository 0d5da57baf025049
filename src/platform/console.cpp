/*
 * Sends all console text through one shared buffered writer, which keeps the order of the calls.
 */
#include "platform/console.h"

#include <unistd.h>

#include "platform/fd_writer.h"

namespace morlo::console {
namespace {
// FdWriter does not flush when destroyed, so text still buffered at exit is lost unless Flush ran.
FdWriter standardOutput(STDOUT_FILENO);
}  // namespace

void Write(std::string_view text) { standardOutput.Write(text); }
void WriteLine(std::string_view text) { standardOutput.WriteLine(text); }
void Flush() { standardOutput.Flush(); }
void Discard() { standardOutput.Discard(); }

}  // namespace morlo::console
