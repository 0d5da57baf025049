#pragma once
// Writes a program::Program as an image in any of the layouts the reader takes, its sections
// compressed with zlib when asked, so that tests can hold one logical program in every form.

#include <cstdint>
#include <vector>

#include "program/program.h"

namespace morlo::test {

enum class Dialect : std::uint8_t {
    kVersion6,
    kFte16,       // FTE's version 7 header, 16-bit records
    kFte32,       // FTE's version 7 header, 32-bit records
    kFteHexen2,   // FTE's version 7 header marked "UH27", Hexen II wide records
    kKk,          // FTE's version 7 header marked "KKQW"
    kHcc7,        // the Hexen II compiler's version 7: plain header, strings first, wide records
};

struct ImageFormat {
    Dialect dialect = Dialect::kVersion6;
    bool compressed = false;  // every section, as fteqcc does it; FTE headers only
};

// Where each of the six sections went, by section number 0 (statements) to 5 (globals).
struct WrittenImage {
    std::vector<std::uint8_t> bytes;
    std::uint32_t offsets[6] = {};
};

WrittenImage WriteProgram(const program::Program& program, ImageFormat format);

// A program with no functions but the null one, which the whole of morlo can decompile.
program::Program FunctionlessProgram();

// The program as every layout stores it: the reader's notes on the file set aside.
program::Program Logical(program::Program program);

}  // namespace morlo::test
