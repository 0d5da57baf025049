#include "output/system_fields.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "image/image.h"
#include "image/slot_table.h"

namespace morlo::output {
namespace {

// One flag per field offset up to the highest a system field has, so each field definition is
// tested at once.
std::vector<bool> systemFieldOffsets;
bool indexBuilt = false;

// The field offset that system slot `s` holds, if it holds one.
std::optional<std::uint32_t> SystemFieldOffset(std::int64_t s) {
    const text::Node* node = image::slotNodes[static_cast<std::size_t>(s)];
    const std::uint32_t word = image::globalValues[static_cast<std::size_t>(s)];
    if (node == nullptr || node->valueType != image::kField || word >= 0x10000) return std::nullopt;
    return word;
}

void BuildIndex() {
    const std::int64_t first = std::int64_t{image::endSysGlobals} + 1;
    const std::int64_t end = std::min<std::int64_t>(image::endSysFields, image::NumGlobals());
    std::size_t size = 0;
    for (std::int64_t s = first; s < end; ++s)
        if (const auto offset = SystemFieldOffset(s)) size = std::max<std::size_t>(size, *offset + 1);
    systemFieldOffsets.assign(size, false);
    for (std::int64_t s = first; s < end; ++s)
        if (const auto offset = SystemFieldOffset(s)) systemFieldOffsets[*offset] = true;
    indexBuilt = true;
}

}  // namespace

bool IsSystemField(std::uint16_t fieldOffset) {
    if (!indexBuilt) BuildIndex();
    return fieldOffset < systemFieldOffsets.size() && systemFieldOffsets[fieldOffset];
}

void ResetSystemFields() {
    systemFieldOffsets.clear();
    indexBuilt = false;
}

}  // namespace morlo::output
