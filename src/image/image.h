#pragma once
// The loaded image: process-wide tables made once by LoadImage and kept for the run.

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "image/image_file.h"
#include "image/records.h"

namespace morlo::image {

extern std::string inputPath;
extern ImageFile inputStream;
extern ProgsHeader header;

// The function records, read where they lie in inputStream's bytes (and so only while it holds
// them), or set whole where there is no image. Translation infers return types: a record's
// return type code is kept beside it, and changes there.
class FunctionRecords {
public:
    void ReadFrom(std::span<const std::uint8_t> bytes);
    FunctionRecords& operator=(const std::vector<FunctionRecord>& records);
    void Clear();
    std::size_t Size() const { return count_; }
    // Inline, so that a caller reads only the fields it uses.
    FunctionRecord operator[](std::size_t number) const {
        const std::uint8_t* p = bytes_ + kRecordSize * number;
        FunctionRecord r;
        r.firstStatement = ReadI32(p);
        r.paramStart = ReadI32(p + 4);
        r.localCount = ReadI32(p + 8);
        r.returnType = ReadU32(p + kReturnTypeAt);
        r.nameOffset = ReadI32(p + 16);
        r.fileNameOffset = ReadI32(p + 20);
        r.paramCount = ReadI32(p + 24);
        std::memcpy(r.paramSizes.data(), p + 28, r.paramSizes.size());
        return r;
    }
    std::uint8_t ReturnType(std::size_t number) const { return returnTypes_[number]; }
    void SetReturnType(std::size_t number, std::uint8_t type) { returnTypes_[number] = type; }

private:
    static constexpr std::size_t kRecordSize = sectionRecordSizes[kFunctions];
    static constexpr std::size_t kReturnTypeAt = 12;
    const std::uint8_t* bytes_ = nullptr;
    std::size_t count_ = 0;
    std::vector<std::uint8_t> ownBytes_;  // records set whole, laid out as in a file
    std::vector<std::uint8_t> returnTypes_;
};
extern FunctionRecords functionRecords;

// The words of the globals section, read in place from inputStream's bytes (and so only while
// it holds them), or set whole where there is no image.
class GlobalWords {
public:
    void ReadFrom(std::span<const std::uint8_t> bytes);
    GlobalWords& operator=(const std::vector<std::uint32_t>& words);
    void Clear();
    std::size_t Size() const { return count_; }
    std::uint32_t operator[](std::size_t slot) const { return ReadU32(bytes_ + 4 * slot); }

private:
    const std::uint8_t* bytes_ = nullptr;
    std::size_t count_ = 0;
    std::vector<std::uint8_t> ownBytes_;  // words set whole, laid out as in a file
};
extern GlobalWords globalValues;

inline std::int32_t NumGlobals() { return static_cast<std::int32_t>(globalValues.Size()); }
// The word of a global slot; slots past the last one read as 0.
inline std::uint32_t GlobalWord(std::int64_t slot) {
    return slot >= 0 && static_cast<std::uint64_t>(slot) < globalValues.Size() ? globalValues[slot] : 0;
}

// `beforeRead` as for ImageFile::Open.
void LoadImage(void (*beforeRead)(std::int64_t size) = nullptr);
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
// Entity-field definition `index`, read when it is needed.
FieldDef ReadFieldDef(std::int64_t index);

// Forgets everything loaded, for a fresh run in the same process.
void ResetImage();

}  // namespace morlo::image
