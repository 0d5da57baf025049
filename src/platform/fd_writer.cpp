#include "platform/fd_writer.h"

#include <utility>

#include "platform/failure.h"
#include "platform/write_queue.h"

namespace morlo {

void SetOutputAllowance(std::uint64_t bytes) { output_allowance::left = bytes; }

void output_allowance::Exceeded() { throw ProgramBreak(); }

void FdWriter::WriteThrough(std::string_view text, std::string_view end) {
    write_queue::Write(fd_, {buffer_.get(), std::exchange(used_, 0)}, text, end);
}

void FdWriter::Refill(std::string_view text) {
    text.copy(buffer_.get(), text.size());
    used_ = text.size();
}

}  // namespace morlo
