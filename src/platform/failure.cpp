#include "platform/failure.h"

#include <cerrno>

extern "C" char __executable_start;  // provided by the linker

namespace morlo {
namespace {

// Offset of the caller's caller in the executable, so that the report points near the raise.
[[gnu::noinline]] std::uint32_t RaiseAddress(const void* returnAddress) {
    auto offset = reinterpret_cast<std::uintptr_t>(returnAddress) -
                  reinterpret_cast<std::uintptr_t>(&__executable_start);
    return static_cast<std::uint32_t>(offset);
}

// The report's message for the operating system's error code of a failed create or write.
std::string InOutMessage(int errorNumber) {
    switch (errorNumber) {
        case ENOENT: return "File not found";
        case ENOTDIR: case ENAMETOOLONG: case EINVAL: return "Invalid filename";
        case EMFILE: case ENFILE: return "Too many open files";
        case EACCES: case EPERM: case EROFS: case EISDIR: case ETXTBSY: case EEXIST:
            return "File access denied";
        case ENOSPC: case EDQUOT: return "Disk full";
        default: return "I/O error " + std::to_string(errorNumber);
    }
}

}  // namespace

[[gnu::noinline]] Failure::Failure(std::string message)
    : message_(std::move(message)), address_(RaiseAddress(__builtin_return_address(0))) {}

InOutError::InOutError(int errorNumber) : Failure(InOutMessage(errorNumber)) {}

[[gnu::noinline]] RuntimeError::RuntimeError(int errorNumber)
    : errorNumber_(errorNumber), address_(RaiseAddress(__builtin_return_address(0))) {}

}  // namespace morlo
