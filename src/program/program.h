#pragma once
// A compiled image as plain values: every section read and bounds-checked once, in any of the
// record layouts compilers write, so that what uses it never meets a short read.

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace morlo::program {

// The image cannot be read as a program at all.
class BadImage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class RecordLayout : std::uint8_t {
    kStandard,     // version 6, and FTE's version 7 with 16-bit records
    kFte32,        // FTE's version 7 with 32-bit records
    kHexen2Wide,   // the Hexen II compiler's own version 7
    kKk,           // 32-bit statements, 16-bit definitions
};

// Operands as stored, widened; JumpOffset reads one as the signed immediate of a jump.
struct Instruction {
    std::uint32_t op = 0;
    std::uint32_t a = 0;
    std::uint32_t b = 0;
    std::uint32_t c = 0;

    friend bool operator==(const Instruction&, const Instruction&) = default;
};

// A global or field definition; `type` keeps its flag bits (see TypeOf, IsSaved).
struct Definition {
    std::uint32_t type = 0;
    std::uint32_t offset = 0;  // a global slot, or a field's word within an entity
    std::int32_t nameOffset = 0;

    friend bool operator==(const Definition&, const Definition&) = default;
};

inline constexpr std::uint32_t kSavedFlag = 0x8000;
inline constexpr std::uint32_t kSharedFlag = 0x4000;
inline std::uint32_t TypeOf(const Definition& d) { return d.type & ~(kSavedFlag | kSharedFlag); }
inline bool IsSaved(const Definition& d) { return (d.type & kSavedFlag) != 0; }

struct Function {
    std::int32_t firstStatement = 0;  // a builtin's number, negated, when not positive
    std::int32_t parmStart = 0;
    std::int32_t locals = 0;
    std::int32_t profile = 0;
    std::int32_t nameOffset = 0;
    std::int32_t fileOffset = 0;
    std::int32_t paramCount = 0;
    std::array<std::uint8_t, 8> paramSizes{};

    friend bool operator==(const Function&, const Function&) = default;

    bool IsBuiltin() const { return firstStatement <= 0; }
    // Wider than the record's field: the most negative first statement negates past it.
    std::int64_t BuiltinNumber() const { return -std::int64_t{firstStatement}; }
};

// Where the image keeps what is not the program: the end of the last section the header
// places, and FTE's table of embedded files (0 when there is none).
struct Attachments {
    std::uint64_t sectionsEnd = 0;
    std::uint32_t fileTableOffset = 0;

    friend bool operator==(const Attachments&, const Attachments&) = default;
};

struct Program {
    std::int32_t version = 0;
    std::uint16_t crc = 0;
    RecordLayout layout = RecordLayout::kStandard;
    std::vector<Instruction> statements;
    std::vector<Definition> globalDefs;
    std::vector<Definition> fieldDefs;
    std::vector<Function> functions;
    std::string strings;
    std::vector<std::uint32_t> globals;
    std::int32_t entityFields = 0;
    Attachments attachments;

    friend bool operator==(const Program&, const Program&) = default;

    // The text at a string offset up to its zero byte or the table's end; empty outside it.
    std::string_view String(std::int64_t offset) const;
    bool HasString(std::int64_t offset) const {
        return offset >= 0 && static_cast<std::uint64_t>(offset) < strings.size();
    }
    // A global's word; 0 past the last one.
    std::uint32_t Global(std::int64_t slot) const {
        return slot >= 0 && static_cast<std::uint64_t>(slot) < globals.size() ? globals[slot] : 0;
    }
    float GlobalFloat(std::int64_t slot) const;
    std::int32_t JumpOffset(std::uint32_t operand) const {
        return layout == RecordLayout::kStandard ? static_cast<std::int16_t>(operand)
                                                 : static_cast<std::int32_t>(operand);
    }
};

// Where an image's bytes come from: a file read piece by piece, or bytes in memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t Size() const = 0;
    // The bytes at [offset, offset + length), which lie inside Size().
    virtual void ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const = 0;
};

class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    void ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) const override;

private:
    std::span<const std::uint8_t> bytes_;
};

// Reads the header, works out the layout and reads every section, inflating the compressed
// ones; throws BadImage, also for sections that overlap or a layout the records do not fit.
Program LoadProgram(const ByteSource& source);

}  // namespace morlo::program
