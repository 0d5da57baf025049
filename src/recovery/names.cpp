#include "recovery/names.h"

#include <array>
#include <cctype>
#include <string_view>
#include <unordered_set>

namespace morlo::recovery {
namespace {

// Words qcc or fteqcc take for syntax wherever they stand.
constexpr std::array<std::string_view, 20> kKeywords = {
    "if",       "while", "do",  "return", "local",   "float",   "vector", "string", "entity", "for",
    "switch",   "case",  "default", "continue", "goto", "const", "var",   "class",  "int",    "integer",
};
// Words fteqcc reads as a name in a declaration or a call but as syntax at the start of a
// statement: a global of such a name keeps it while the code never names it.
constexpr std::array<std::string_view, 7> kStatementWords = {"break", "else", "void", "struct", "union", "typedef", "enum"};

// hcc's own words, taken for syntax in Hexen II source only.
constexpr std::array<std::string_view, 3> kHexenWords = {"thinktime", "random", "randomv"};

template <std::size_t N>
bool IsOneOf(const std::array<std::string_view, N>& words, std::string_view name) {
    for (const auto w : words)
        if (w == name) return true;
    return false;
}

bool IsIdentifier(std::string_view name) {
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name.front()))) return false;
    for (const char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

}  // namespace

Names::Names(const Catalog& catalog, const std::vector<bool>& referenced, std::vector<std::string>& warnings) {
    const std::size_t count = catalog.program().globalDefs.size();
    std::unordered_set<std::string> taken;
    for (std::uint32_t d = 0; d < count; ++d) taken.emplace(catalog.Name(d));
    names_.resize(count);
    for (std::uint32_t d = 0; d < count; ++d) {
        const std::string_view own = catalog.Name(d);
        const bool clashes = IsOneOf(kKeywords, own) || (referenced[d] && IsOneOf(kStatementWords, own)) ||
                             (catalog.dialect() == Dialect::kHexenC && IsOneOf(kHexenWords, own));
        if (IsIdentifier(own) && !clashes) {
            names_[d] = own;
            continue;
        }
        std::string name;
        for (const char c : own) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        if (name.empty()) name = "unnamed_" + std::to_string(catalog.Slot(d));
        if (std::isdigit(static_cast<unsigned char>(name.front()))) name.insert(0, "n");
        do name += '_';
        while (!taken.insert(name).second);
        names_[d] = name;
        if (!catalog.IsImmediate(d) && !own.empty())
            warnings.push_back("global " + std::to_string(catalog.Slot(d)) + " named '" + std::string(own) +
                               "' is written as " + name);
    }
}

}  // namespace morlo::recovery
