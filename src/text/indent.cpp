/*
 * Keeps the depth and flag shared by all statement lines; the 255 stored tabs cover every depth a
 * byte can hold.
 */
#include "text/indent.h"

#include <string>

#include "text/out_file.h"

namespace morlo::text {

std::uint8_t indentDepth = 0;
bool needsSemicolon = false;

namespace {
const std::string indentText(255, '\t');
}

void WriteIndentText() { Write(std::string_view(indentText).substr(0, indentDepth)); }

void ResetIndent() {
    indentDepth = 0;
    needsSemicolon = false;
}

}  // namespace morlo::text
