/*
 * Decides whether a recorded name can serve as a file name, and supplies the case folding and
 * padding used with such names. A name has to pass a length limit, the reserved names and a table
 * of permitted bytes.
 */
#include "output/file_names.h"

#include <algorithm>
#include <array>

namespace morlo::output {
namespace {

// Bytes left false, among them the space, the slash, the colon and everything from 0x80 up, make a
// name unusable.
constexpr std::array<bool, 256> MakeFileNameChars() {
    std::array<bool, 256> chars{};
    for (int c = '0'; c <= '9'; ++c) chars[c] = true;
    for (int c = '@'; c <= 'Z'; ++c) chars[c] = true;
    for (int c = '_'; c <= '{'; ++c) chars[c] = true;
    for (char c : std::string_view("!#$%'()-.}~")) chars[static_cast<unsigned char>(c)] = true;
    return chars;
}

constexpr std::array<bool, 256> fileNameChars = MakeFileNameChars();

// Names the run writes itself, and names that are not files of their own.
bool IsReservedName(std::string_view name) {
    const std::string folded = FoldCase(name);
    if (folded == "!datasys.qc" || folded == "!globals.qc" || folded == "!objdata.qc") return true;
    // True for "." and "..", and also for an empty name, which the all_of test would let through.
    return name.find_first_not_of('.') == std::string_view::npos;
}

}  // namespace

std::string FoldCase(std::string_view name) {
    std::string folded(name);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return folded;
}

bool IsUsableFileName(std::string_view name) {
    if (name.size() > kLongestFileName || IsReservedName(name)) return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return fileNameChars[static_cast<unsigned char>(c)]; });
}

std::string RightAligned(std::string_view text, std::size_t width) {
    // The sizes are compared first because the unsigned subtraction would wrap for a longer text.
    std::string aligned(text.size() < width ? width - text.size() : 0, ' ');
    aligned += text;
    return aligned;
}

}  // namespace morlo::output
