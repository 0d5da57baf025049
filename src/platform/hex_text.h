#pragma once
// Words shown as hexadecimal in console lines and reports.

#include <cstdint>
#include <string>

namespace morlo {

// Eight upper-case hexadecimal digits, leading zeros kept.
std::string HexWord(std::uint32_t word);

}  // namespace morlo
