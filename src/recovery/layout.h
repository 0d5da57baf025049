#pragma once
// The order in which the original compilation met each declaration and definition, read from
// the order of slots and function records, and the source file each belongs to.

#include <cstdint>
#include <string>
#include <vector>

#include "recovery/catalog.h"

namespace morlo::recovery {

struct TopItem {
    // kUnnamed: a global whose name the compiler dropped, declared only to keep its slot.
    enum class Kind : std::uint8_t { kDeclaration, kBuiltin, kDefinition, kUnnamed };
    Kind kind = Kind::kDeclaration;
    std::uint32_t def = kNoIndex;       // the global it declares or defines; kUnnamed: its slot
    std::uint32_t function = kNoIndex;  // kBuiltin, kDefinition
    std::uint32_t file = 0;             // index into Layout::files
    // A field declared in a Hexen II `union` of structs whose fields share offsets: which union
    // (kNoIndex: none) and which of its structs.
    std::uint32_t fieldUnion = kNoIndex;
    std::uint32_t unionStruct = 0;
};

struct Layout {
    std::vector<TopItem> items;      // in compilation order
    std::vector<std::string> files;  // safe relative paths, in compilation order
};

Layout PlanLayout(const Catalog& catalog, std::vector<std::string>& warnings);

}  // namespace morlo::recovery
