#pragma once
// The loaded image: process-wide tables made once by LoadImage and kept for the run.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "image/image_file.h"
#include "image/records.h"

namespace morlo::image {

extern std::string inputPath;
extern ImageFile inputStream;
extern ProgsHeader header;

// The function records in file order. Translation infers return types: a record's return type
// changes here.
class FunctionRecords {
public:
    FunctionRecords& operator=(std::vector<FunctionRecord> records) {
        records_ = std::move(records);
        return *this;
    }
    void Clear() { records_.clear(); }
    std::size_t Size() const { return records_.size(); }
    const FunctionRecord& operator[](std::size_t number) const { return records_[number]; }
    std::uint8_t ReturnType(std::size_t number) const { return static_cast<std::uint8_t>(records_[number].returnType); }
    void SetReturnType(std::size_t number, std::uint8_t type) { records_[number].returnType = type; }

private:
    std::vector<FunctionRecord> records_;
};
extern FunctionRecords functionRecords;

// The words of the globals section, one a slot.
extern std::vector<std::uint32_t> globalValues;

inline std::int32_t NumGlobals() { return static_cast<std::int32_t>(globalValues.size()); }
// The word of a global slot; slots past the last one read as 0.
inline std::uint32_t GlobalWord(std::int64_t slot) {
    return slot >= 0 && static_cast<std::uint64_t>(slot) < globalValues.size() ? globalValues[slot] : 0;
}

void LoadImage();
// The string table is the string section, read where it lies in inputStream's bytes (and so
// only while it holds them), followed by the texts appended during the run; it only grows, so
// offsets handed out stay valid.
// The section's part of the table, when its last string ends with a zero byte (else empty).
extern std::string_view loadedStrings;
// LookupString past loadedStrings.
std::string_view LookupTableTail(std::int32_t offset);
// The text at a string offset up to its zero byte (or the table's end); empty outside the
// table. The view lasts until the next AppendString. Names are looked up for every variable
// printed, so the look-up in the section is inline.
inline std::string_view LookupString(std::int32_t offset) {
    if (offset < 0 || static_cast<std::size_t>(offset) >= loadedStrings.size()) return LookupTableTail(offset);
    const char* start = loadedStrings.data() + offset;
    return {start, std::strlen(start)};  // the section ends with a zero byte
}
// Whether the record names no source file, whatever is appended to the table later: its name
// lies in the string section and is empty there.
inline bool NamesNoSourceFile(const FunctionRecord& record) {
    const std::int32_t offset = record.fileNameOffset;
    return offset >= 0 && static_cast<std::size_t>(offset) < loadedStrings.size() && loadedStrings[offset] == '\0';
}
// Appends a text and its zero byte to the string table and answers the text's offset.
std::int32_t AppendString(std::string_view text);

// Statement `index` of the statements section, read when it is needed. Every statement
// translated is read here, so it is inline.
inline Statement ReadStatement(std::int64_t index) {
    // A negative section offset fails at the first read, wherever the record would lie: as a
    // read before the start of the file.
    const std::int64_t position = header.statements.offset < 0 ? -1 : header.statements.offset + 8 * index;
    const std::uint8_t* p = inputStream.Read(position, 8).data();
    return {ReadU16(p), ReadU16(p + 2), ReadU16(p + 4), ReadU16(p + 6)};
}
// How many records of the statements section lie in the file.
std::int64_t StatementsInFile();
// Entity-field definition `index`, read when it is needed.
FieldDef ReadFieldDef(std::int64_t index);

// Forgets everything loaded, for a fresh run in the same process.
void ResetImage();

}  // namespace morlo::image
