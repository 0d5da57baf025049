#pragma once
// Copies of the short pieces printed text is made of (names, operators, numbers): a call to
// memcpy costs more than copying them.

#include <cstring>
#include <string_view>

namespace morlo {

// Copies text to `to` (room for text.size() bytes) and answers the end of the copy.
inline char* CopyText(char* to, std::string_view text) {
    const std::size_t size = text.size();
    const char* from = text.data();
    // Two copies of a fixed size that overlap cover every size between them and twice that.
    if (size >= 8 && size <= 16) {
        std::memcpy(to, from, 8);
        std::memcpy(to + size - 8, from + size - 8, 8);
    } else if (size >= 4 && size < 8) {
        std::memcpy(to, from, 4);
        std::memcpy(to + size - 4, from + size - 4, 4);
    } else if (size > 16) {
        std::memcpy(to, from, size);
    } else {
        for (std::size_t i = 0; i < size; ++i) to[i] = from[i];
    }
    return to + size;
}

}  // namespace morlo
