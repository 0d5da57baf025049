/*
 * Spells the names of all 256 one-byte type codes at compile time and serves each as a view into
 * that static table, so a lookup allocates nothing and its result lasts for the whole run.
 */
#include "image/records.h"

#include <iterator>

namespace morlo::image {
namespace {

// The longest name: "<function>", "<type 255>".
constexpr std::size_t kMaxTypeNameLength = 10;

struct TypeNameText {
    std::array<char, kMaxTypeNameLength> text{};
    std::uint8_t length = 0;

    // Has no bounds check of its own: the table is a constant expression, so a name longer than
    // the array stops the build.
    constexpr void Append(std::string_view piece) {
        for (char c : piece) text[length++] = c;
    }
};

constexpr TypeNameText MakeTypeName(unsigned code) {
    constexpr std::string_view known[] = {"void",   "string",    "float",     "vector",
                                          "entity", "<objdata>", "<function>"};
    TypeNameText name;
    if (code < std::size(known)) {
        name.Append(known[code]);
        return name;
    }
    char digits[3];
    std::size_t count = 0;
    // Digits come out lowest first and are appended in reverse: 37 is stored as '7', '3' and reads
    // "<type 37>".
    for (; code > 0 || count == 0; code /= 10) digits[count++] = static_cast<char>('0' + code % 10);
    name.Append("<type ");
    while (count > 0) name.Append({&digits[--count], 1});
    name.Append(">");
    return name;
}

// Made by the compiler: a table built at start-up would cost every run its time and pages.
constexpr std::array<TypeNameText, 256> typeNames = [] {
    std::array<TypeNameText, 256> names;
    for (unsigned code = 0; code < names.size(); ++code) names[code] = MakeTypeName(code);
    return names;
}();

}  // namespace

// A name of ten characters leaves no room for a zero byte, so callers must go by the view's
// length.
std::string_view TypeName(std::uint8_t typeCode) {
    const TypeNameText& name = typeNames[typeCode];
    return {name.text.data(), name.length};
}

}  // namespace morlo::image
