/*
 * Formats the closing text of a failed run, in one shape for a Failure and another for a
 * RuntimeError, from the fields those objects carry.
 */
#include "driver/failure_report.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/hex_text.h"

namespace morlo::driver {

std::string ModuleName(const std::string& startedAs) {
    // The error code keeps a missing link from throwing; the name the program was started by then
    // serves instead.
    std::error_code error;
    std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || executable.filename().empty()) executable = startedAs;
    return executable.filename().string();
}

std::string FailureReport(const Failure& failure, const std::string& module) {
    std::string report = "Exception ";
    report += failure.Kind();
    report += " in module " + module + " at " + HexWord(failure.Address()) + ".\n";
    report += failure.Message();
    if (!failure.Message().empty() && failure.Message().back() != '.') report += '.';
    report += "\r\n";
    return report;
}

std::string RuntimeErrorReport(const RuntimeError& error) {
    char number[16];
    // Pads to three places, so 5 gets two leading spaces while 216 fills the width.
    std::snprintf(number, sizeof number, "%3d", error.ErrorNumber());
    return std::string("Runtime error ") + number + " at " + HexWord(error.Address()) + "\r\n";
}

}  // namespace morlo::driver
