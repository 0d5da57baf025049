#pragma once
// Assembles progs.dat images for tests from a readable description. Record 0 of the global
// definitions, field definitions and functions is there from the start, as compilers write it.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/records.h"

namespace morlo::test {

class ImageBuilder {
public:
    ImageBuilder();

    std::int32_t version = 6;
    std::int32_t crc = 5927;
    std::int32_t entityFields = 0;

    std::vector<image::Statement> statements;
    std::vector<image::GlobalDef> globalDefs;
    std::vector<image::FieldDef> fieldDefs;
    std::vector<image::FunctionRecord> functions;
    std::string strings;                // starts with the empty text at offset 0
    std::vector<std::uint32_t> globals;  // one word per slot; slots 0 to 27 are reserved

    // Adds a text (once) and answers its offset.
    std::int32_t String(std::string_view text);
    // A new global slot (three for a vector) with a definition; answers its first slot.
    std::uint16_t Global(std::uint8_t type, std::string_view name, std::uint32_t word = 0,
                         std::uint8_t flag = 0);
    std::uint16_t Float(std::string_view name, float value, std::uint8_t flag = 0);
    std::uint16_t Vector(std::string_view name, float x, float y, float z, std::uint8_t flag = 0);
    // An immediate constant as compilers write it.
    std::uint16_t ImmediateFloat(float value);
    std::uint16_t ImmediateString(std::string_view text);
    // A slot without a definition (a temporary).
    std::uint16_t Temp();
    // A definition of an existing slot.
    void Define(std::uint16_t slot, std::uint16_t type, std::string_view name);
    // An end-of-system marker at the slot.
    void Marker(std::uint16_t slot);
    void Field(std::uint8_t type, std::string_view name, std::uint16_t fieldOffset);

    // A function record whose code is `code` (appended to the statements, with an end
    // statement added unless `addEnd` is false); answers the function number.
    std::int32_t Function(std::string_view name, std::string_view file, std::vector<image::Statement> code,
                          bool addEnd = true);
    std::int32_t Builtin(std::string_view name, std::string_view file, std::int32_t number);
    // A function-typed global holding the function number.
    std::uint16_t FunctionGlobal(std::string_view name, std::int32_t function);

    // Where the sections go: by default one after the other in header order. Entries are the
    // section numbers 1 to 6 in file order; `gap` bytes of filler stand before each.
    std::array<int, 6> sectionOrder = {1, 2, 3, 4, 5, 6};
    std::size_t gap = 0;
    // Header fields to write instead of the computed ones (15 words, by index).
    std::array<std::optional<std::int32_t>, 15> headerOverride{};

    std::vector<std::uint8_t> Bytes() const;
    void WriteTo(const std::filesystem::path& path) const;
};

inline image::Statement Op(std::uint16_t op, std::uint16_t a = 0, std::uint16_t b = 0, std::uint16_t c = 0) {
    return {op, a, b, c};
}
// A jump distance as the 16-bit field stores it.
inline std::uint16_t Distance(int distance) { return static_cast<std::uint16_t>(distance); }

// An image with only the system's markers, end_sys_globals and end_sys_fields.
ImageBuilder MarkedImage();

}  // namespace morlo::test
