#pragma once
// The loaded image: process-wide tables made once by LoadImage and kept for the run.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "image/image_file.h"
#include "image/records.h"

namespace morlo::image {

extern std::string inputPath;
extern ImageFile inputStream;
extern ProgsHeader header;
extern std::vector<FunctionRecord> functionRecords;
// The string section; it only grows, so offsets handed out stay valid.
extern std::vector<char> stringTable;
extern std::vector<std::uint32_t> globalValues;

std::int32_t NumGlobals();
// The word of a global slot; slots past the last one read as 0.
std::uint32_t GlobalWord(std::int64_t slot);

void LoadImage();
// Function records (section 4) in file order.
std::vector<FunctionRecord> ReadSection(Section section);
// The text at a string offset up to its zero byte (or the table's end); empty outside the
// table. The view lasts until the next AppendString.
std::string_view LookupString(std::int32_t offset);
// Appends a text and its zero byte to the string table and answers the text's offset.
std::int32_t AppendString(std::string_view text);

// Statement `index` of the statements section, read when it is needed.
Statement ReadStatement(std::int64_t index);
// Entity-field definition `index`, read when it is needed.
FieldDef ReadFieldDef(std::int64_t index);

// Forgets everything loaded, for a fresh run in the same process.
void ResetImage();

}  // namespace morlo::image
