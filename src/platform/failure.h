#pragma once
// The failures that end a run, one type per kind of the failure report.
// Only the driver catches them.

#include <cstdint>
#include <exception>
#include <string>

namespace morlo {

class Failure : public std::exception {
public:
    // The kind as the report names it ("Exception", "EReadError", ...).
    virtual const char* Kind() const noexcept = 0;
    const std::string& Message() const noexcept { return message_; }
    // Offset in the executable of the code that raised the failure.
    std::uint32_t Address() const noexcept { return address_; }
    const char* what() const noexcept override { return message_.c_str(); }

protected:
    explicit Failure(std::string message);

private:
    std::string message_;
    std::uint32_t address_;
};

// The image file cannot be opened.
class FileOpenError : public Failure {
public:
    explicit FileOpenError(const std::string& path) : Failure("Cannot open file " + path) {}
    const char* Kind() const noexcept override { return "EFOpenError"; }
};

// Creating, writing or closing an output file, or writing to standard output, failed.
class InOutError : public Failure {
public:
    explicit InOutError(int errorNumber);
    const char* Kind() const noexcept override { return "EInOutError"; }
};

// Malformed input that the program itself refuses.
class ProgramBreak : public Failure {
public:
    ProgramBreak() : Failure("Program Break") {}
    const char* Kind() const noexcept override { return "Exception"; }
};

class ReadError : public Failure {
public:
    ReadError() : Failure("Stream read error") {}
    const char* Kind() const noexcept override { return "EReadError"; }
};

class ListError : public Failure {
public:
    ListError() : Failure("List index out of bounds") {}
    const char* Kind() const noexcept override { return "EListError"; }
};

class OutOfMemory : public Failure {
public:
    OutOfMemory() : Failure("Out of memory") {}
    const char* Kind() const noexcept override { return "EOutOfMemory"; }
};

class StreamError : public Failure {
public:
    StreamError() : Failure("Out of memory while expanding memory stream") {}
    const char* Kind() const noexcept override { return "EStreamError"; }
};

// Not a failure report: an unsupported node operation ends the run with a run-time error.
class RuntimeError : public std::exception {
public:
    explicit RuntimeError(int errorNumber);
    int ErrorNumber() const noexcept { return errorNumber_; }
    std::uint32_t Address() const noexcept { return address_; }
    const char* what() const noexcept override { return "run-time error"; }

private:
    int errorNumber_;
    std::uint32_t address_;
};

}  // namespace morlo
