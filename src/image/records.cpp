#include "image/records.h"

namespace morlo::image {
namespace {

std::array<std::string, 256> MakeTypeNames() {
    std::array<std::string, 256> names;
    const char* known[] = {"void", "string", "float", "vector", "entity", "<objdata>", "<function>"};
    for (std::size_t code = 0; code < names.size(); ++code)
        names[code] = code < std::size(known) ? known[code] : "<type " + std::to_string(code) + ">";
    return names;
}

const std::array<std::string, 256> typeNames = MakeTypeNames();

}  // namespace

const std::string& TypeName(std::uint8_t typeCode) { return typeNames[typeCode]; }

}  // namespace morlo::image
