#pragma once
// The name each definition is written with: its own where the three compilers read it as a
// plain identifier, otherwise a generated one that the same image always gets.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "recovery/catalog.h"

namespace morlo::recovery {

struct NameEntry {
    std::uint32_t number = 0;  // the name's, for sets of names to keep
    bool taken = false;        // by a definition, or as a fresh name
    bool global = false;       // written for a definition outside every function body
};

// Every name met, once: the image's, kept as views, and the ones made, kept here. A set of
// copied strings per scope and one of the globals were 40% of the instructions of naming nodogs.
class NameTable {
public:
    NameTable() = default;
    NameTable(const NameTable&) = delete;  // its views point into its own made names
    NameTable& operator=(const NameTable&) = delete;
    void Reserve(std::size_t names) { entries_.reserve(names); }
    // A name that outlives the table: the image's.
    NameEntry& Of(std::string_view name);
    // A name made here.
    NameEntry& OfMade(const std::string& name);
    bool IsGlobal(std::string_view name) const;

private:
    std::unordered_map<std::string_view, NameEntry> entries_;
    std::deque<std::string> made_;  // never moves what it holds
};

class Names {
public:
    // By definition: `referenced`, whether any function body names it; `startsStatement`,
    // whether a statement begins with its name; `strippedConstants`, the immediates declared
    // apart from the code, constants without names, which get names by their values.
    Names(const Catalog& catalog, const std::vector<bool>& referenced, const std::vector<bool>& startsStatement,
          const std::vector<bool>& strippedConstants, std::vector<std::string>& warnings);
    const std::string& Of(std::uint32_t def) const { return names_[def]; }
    // A function's name: its global's, or for one the image keeps no global of, its record's.
    const std::string& OfFunction(const Catalog& catalog, std::uint32_t function) const {
        const std::uint32_t def = catalog.DefOfFunction(function);
        return def == kNoIndex ? withoutGlobal_[function] : names_[def];
    }
    // An immediate declared and read by a name of its own: a stripped vector or string. A
    // stripped float is read as its literal, as the compiler that dropped its name read it.
    bool IsNamedImmediate(const Catalog& catalog, std::uint32_t def) const {
        return strippedConstants_[def] && catalog.Type(def) != kFloat;
    }
    // Whether a definition outside every function body is written with this name.
    bool IsGlobal(std::string_view name) const { return table_.IsGlobal(name); }

private:
    std::vector<std::string> names_;
    std::vector<std::string> withoutGlobal_;  // by function
    std::vector<bool> strippedConstants_;  // by definition
    NameTable table_;
};

}  // namespace morlo::recovery
