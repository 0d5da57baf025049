#include "recovery/names.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <deque>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "recovery/literals.h"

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

// hcc's own words, in Hexen II source only: these it reads as its random numbers wherever code
// names them, so a global of such a name keeps it while the code never does.
constexpr std::array<std::string_view, 2> kHexenWords = {"random", "randomv"};
// Words hcc reads as syntax only at the start of a statement, and as a name elsewhere.
constexpr std::array<std::string_view, 6> kHexenStatementWords = {"float", "vector", "entity", "string", "void",
                                                                  "thinktime"};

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

// A function's own global stands where its first mention put it, possibly inside another
// function's locals; everything else inside a body is that body's.
std::uint32_t ScopeOf(const Catalog& catalog, std::uint32_t def) {
    const std::uint32_t function = catalog.FunctionOf(def);
    if (function != kNoIndex && catalog.DefOfFunction(function) == def) return kNoIndex;
    return catalog.BodyAt(catalog.Slot(def));
}

// The vector whose `_x`, `_y` or `_z` this is: the definitions right before it.
std::uint32_t VectorOf(const Catalog& catalog, std::uint32_t component) {
    std::uint32_t def = component;
    while (catalog.IsComponent(def)) --def;
    return def;
}

// The name's letters, digits and underscores, the rest as underscores; `fallback` for no name.
std::string Identifier(std::string_view name, const std::string& fallback) {
    if (name.empty()) return fallback;
    std::string id;
    for (const char c : name) id += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    if (std::isdigit(static_cast<unsigned char>(id.front()))) id.insert(0, "n");
    return id;
}

// `base_`, then `base__`, then `base__3` and on, the first that no other name takes: counted
// from the last try, so that any number of clashes on one base cost one try each.
std::string FreshName(const std::string& base, std::uint32_t& tried, NameTable& table) {
    constexpr std::uint32_t kUnderscores = 2;
    std::string name;
    for (;;) {
        ++tried;
        name = base + std::string(std::min(tried, kUnderscores), '_') + (tried > kUnderscores ? std::to_string(tried) : "");
        NameEntry& entry = table.OfMade(name);
        if (!entry.taken) {
            entry.taken = true;
            return name;
        }
    }
}

// A stripped constant by its value, which the rebuild keeps whatever slot it gives it:
// `f0_5`, `fm40`, `v0_0_1`, `s_player_drown2_wav`.
std::string ValueName(const Catalog& catalog, std::uint32_t def) {
    const auto& program = catalog.program();
    const std::uint32_t slot = catalog.Slot(def);
    std::string text;
    if (catalog.Type(def) == kString) {
        text = "s_" + std::string(program.String(program.Global(slot)));
    } else if (catalog.Type(def) == kVector) {
        text = "v";
        for (std::uint32_t k = 0; k < 3; ++k) {
            if (k) text += '_';
            SpellFloat(program.GlobalFloat(slot + k), text);
        }
    } else {
        text = "f";
        SpellFloat(program.GlobalFloat(slot), text);
    }
    constexpr std::size_t kLongest = 32;
    std::string name;
    for (const char c : text.substr(0, kLongest)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : c == '-' ? 'm' : '_';
    return name;
}

}  // namespace

NameEntry& NameTable::Of(std::string_view name) {
    return entries_.try_emplace(name, NameEntry{static_cast<std::uint32_t>(entries_.size())}).first->second;
}

NameEntry& NameTable::OfMade(const std::string& name) {
    const auto known = entries_.find(name);
    return known != entries_.end() ? known->second : Of(made_.emplace_back(name));
}

bool NameTable::IsGlobal(std::string_view name) const {
    const auto known = entries_.find(name);
    return known != entries_.end() && known->second.global;
}

Names::Names(const Catalog& catalog, const std::vector<bool>& referenced, const std::vector<bool>& startsStatement,
             const std::vector<bool>& strippedConstants, std::vector<std::string>& warnings)
    : strippedConstants_(strippedConstants) {
    const std::size_t count = catalog.program().globalDefs.size();
    NameTable& table = table_;
    table.Reserve(count);
    std::vector<NameEntry*> entries(count);  // by definition: its own name's
    for (std::uint32_t d = 0; d < count; ++d) {
        entries[d] = &table.Of(catalog.Name(d));
        entries[d]->taken = true;
    }
    // The names in use so far by scope, the globals' and each body's locals', as the scope
    // above a name's number. A local may not take a global's name declared before it: qcc
    // would read it as that global.
    std::unordered_set<std::uint64_t> inScope;
    inScope.reserve(count);
    const auto scoped = [](std::uint32_t scope, const NameEntry* name) {
        return std::uint64_t{scope} << 32 | name->number;
    };
    std::unordered_map<std::string, std::uint32_t> tries;  // by base: the fresh names tried so far
    names_.resize(count);
    for (std::uint32_t d = 0; d < count; ++d) {
        if (catalog.IsComponent(d)) {
            const std::uint32_t vector = VectorOf(catalog, d);
            // fteqcc from -O1 on leaves both unnamed: the component's place gives its suffix.
            static constexpr const char* kSuffix[3] = {"_x", "_y", "_z"};
            // An array's elements follow its name without the `[0]` its first may carry: `a[1]`.
            const std::string_view base =
                catalog.ArrayLength(vector) != 0 ? ArrayBaseName(catalog.Name(vector)) : catalog.Name(vector);
            const std::string suffix = catalog.Name(d).empty() ? kSuffix[(d - vector - 1) % 3]
                                                               : std::string(catalog.Name(d).substr(base.size()));
            names_[d] = names_[vector] + suffix;
            continue;
        }
        if (strippedConstants[d]) {
            const std::string base = ValueName(catalog, d);
            names_[d] = table.OfMade(base).taken ? FreshName(base, tries[base], table) : base;
            NameEntry& name = table.OfMade(names_[d]);
            name.taken = name.global = true;
            inScope.insert(scoped(kNoIndex, &name));
            continue;
        }
        const std::string_view own = catalog.ArrayLength(d) != 0 ? ArrayBaseName(catalog.Name(d)) : catalog.Name(d);
        // Immediates are written as their values, never by name: hcc names every one "I+",
        // and a fresh name for each would cost a search as long as the ones before it.
        if (catalog.IsImmediate(d)) {
            names_[d] = own;
            continue;
        }
        const std::uint32_t scope = ScopeOf(catalog, d);
        const bool named = !own.empty();
        NameEntry* name = catalog.ArrayLength(d) != 0 ? &table.Of(own) : entries[d];
        const bool shadows = named && (inScope.contains(scoped(kNoIndex, name)) || inScope.contains(scoped(scope, name)));
        const bool hexen = catalog.dialect() == Dialect::kHexenC;
        const bool syntax = hexen && IsOneOf(kHexenStatementWords, own)
                                ? startsStatement[d]
                                : IsOneOf(kKeywords, own) || (referenced[d] && IsOneOf(kStatementWords, own)) ||
                                      (hexen && referenced[d] && IsOneOf(kHexenWords, own));
        const bool clashes = shadows || syntax;
        if (named) inScope.insert(scoped(scope, name));
        if (IsIdentifier(own) && !clashes) {
            names_[d] = own;
            if (scope == kNoIndex) name->global = true;
            continue;
        }
        // A local by its place in its function, so that a rebuild whose slots moved names it alike.
        const std::string fallback =
            "unnamed_" + std::to_string(catalog.Slot(d) - (scope == kNoIndex ? 0 : catalog.bodies()[scope].firstSlot));
        const std::string base = Identifier(own, fallback);
        names_[d] = FreshName(base, tries[base], table);
        if (scope == kNoIndex) table.OfMade(names_[d]).global = true;
        if (named)
            warnings.push_back("global " + std::to_string(catalog.Slot(d)) + " named '" + std::string(own) +
                               "' is written as " + names_[d]);
    }
    // A function that nothing names but the engine (fteqcc from some version on keeps no global
    // for such) is declared by its record's name.
    const auto& functions = catalog.program().functions;
    withoutGlobal_.resize(functions.size());
    for (std::uint32_t f = 1; f < functions.size(); ++f) {
        if (catalog.DefOfFunction(f) != kNoIndex) continue;
        const std::string_view own = catalog.program().String(functions[f].nameOffset);
        NameEntry& entry = table.Of(own);
        if (IsIdentifier(own) && !IsOneOf(kKeywords, own) && !entry.taken) {
            entry.taken = entry.global = true;
            withoutGlobal_[f] = own;
            continue;
        }
        const std::string base = Identifier(own, "function_" + std::to_string(f));
        withoutGlobal_[f] = FreshName(base, tries[base], table);
        table.OfMade(withoutGlobal_[f]).global = true;
        warnings.push_back("function " + std::to_string(f) + " named '" + std::string(own) + "' is written as " +
                           withoutGlobal_[f]);
    }
}

}  // namespace morlo::recovery
