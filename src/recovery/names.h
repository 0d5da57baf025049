#pragma once
// The name each definition is written with: its own where the three compilers read it as a
// plain identifier, otherwise a generated one that the same image always gets.

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "recovery/catalog.h"

namespace morlo::recovery {

class Names {
public:
    // By definition: `referenced`, whether any function body names it; `startsStatement`,
    // whether a statement begins with its name.
    Names(const Catalog& catalog, const std::vector<bool>& referenced, const std::vector<bool>& startsStatement,
          std::vector<std::string>& warnings);
    const std::string& Of(std::uint32_t def) const { return names_[def]; }
    // A function's name: its global's, or for one the image keeps no global of, its record's.
    const std::string& OfFunction(const Catalog& catalog, std::uint32_t function) const {
        const std::uint32_t def = catalog.DefOfFunction(function);
        return def == kNoIndex ? withoutGlobal_[function] : names_[def];
    }
    // Whether a definition outside every function body is written with this name.
    bool IsGlobal(const std::string& name) const { return globals_.contains(name); }

private:
    std::vector<std::string> names_;
    std::unordered_set<std::string> globals_;
    std::vector<std::string> withoutGlobal_;  // by function
};

}  // namespace morlo::recovery
