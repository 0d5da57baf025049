#pragma once
// The rules for the names of source files.

#include <cstddef>
#include <string>
#include <string_view>

namespace morlo::output {

// The longest name a file may have.
inline constexpr std::size_t kLongestFileName = 255;

// ASCII case folding only: the output must not depend on the user's locale.
std::string FoldCase(std::string_view name);
// Whether a recorded name can be used unchanged as a file name in the current directory.
bool IsUsableFileName(std::string_view name);
// `text` right-aligned in a field of `width` characters, never cut.
std::string RightAligned(std::string_view text, std::size_t width);

}  // namespace morlo::output
