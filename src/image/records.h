#pragma once
// The on-disk records of a progs.dat image, one plain struct each, and the type names.

#include <array>
#include <cstdint>
#include <string_view>

namespace morlo::image {

struct SectionRef {
    std::int32_t offset = 0;
    std::int32_t count = 0;
};

// The 60-byte header: fifteen signed 32-bit words.
struct ProgsHeader {
    std::int32_t version = 0;
    std::int32_t crc = 0;
    SectionRef statements;
    SectionRef globalDefs;
    SectionRef fieldDefs;
    SectionRef functions;
    SectionRef strings;
    SectionRef globals;
    std::int32_t entityFields = 0;
};
inline constexpr std::size_t kHeaderSize = 60;

// Sections by number, in header order.
enum Section { kStatements = 1, kGlobalDefs, kFieldDefs, kFunctions, kStrings, kGlobals };
inline constexpr std::array<std::int64_t, 7> sectionRecordSizes = {0, 8, 8, 8, 36, 1, 4};

struct Statement {
    std::uint16_t op = 0;
    std::uint16_t a = 0;
    std::uint16_t b = 0;
    std::uint16_t c = 0;
};

struct GlobalDef {
    std::uint16_t type = 0;  // low byte TypeCode, high byte flag byte
    std::uint16_t slot = 0;
    std::int32_t nameOffset = 0;
};

struct FieldDef {
    std::uint16_t type = 0;  // low byte TypeCode
    std::uint16_t fieldOffset = 0;
    std::int32_t nameOffset = 0;
};

struct FunctionRecord {
    std::int32_t firstStatement = 0;
    std::int32_t paramStart = 0;
    std::int32_t localCount = 0;
    std::uint32_t returnType = 0;  // only the low byte is a TypeCode
    std::int32_t nameOffset = 0;
    std::int32_t fileNameOffset = 0;
    std::int32_t paramCount = 0;
    std::array<std::uint8_t, 8> paramSizes{};

    bool IsBuiltin() const { return firstStatement < 0; }
    // Parameters actually described by the record: at most eight, none when not positive.
    int EffectiveParamCount() const { return paramCount <= 0 ? 0 : paramCount > 8 ? 8 : paramCount; }
};

enum TypeCode : std::uint8_t {
    kVoid = 0,
    kString = 1,
    kFloat = 2,
    kVector = 3,
    kEntity = 4,
    kField = 5,
    kFunction = 6,
};

// The printed name of a type code; codes without a name print as "<type N>".
std::string_view TypeName(std::uint8_t typeCode);

// The definition type word of the end-of-system markers.
inline constexpr std::uint16_t kMarkerType = 0x8000;

}  // namespace morlo::image
