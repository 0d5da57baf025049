/*
 * Fills eight zeros from the right, one digit per four bits: 0x1AF gives 000001AF.
 */
#include "platform/hex_text.h"

namespace morlo {

std::string HexWord(std::uint32_t word) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text(8, '0');
    for (int at = 7; at >= 0; --at, word >>= 4) text[static_cast<std::size_t>(at)] = kDigits[word & 0xF];
    return text;
}

}  // namespace morlo
