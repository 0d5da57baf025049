#include "output/system_fields.h"

#include <algorithm>
#include <vector>

#include "image/image.h"
#include "image/slot_table.h"

namespace morlo::output {
namespace {

// One flag per possible field offset, so each field definition is tested at once.
std::vector<bool> systemFieldOffsets;

void BuildIndex() {
    systemFieldOffsets.assign(0x10000, false);
    const std::int64_t end = std::min<std::int64_t>(image::endSysFields, image::NumGlobals());
    for (std::int64_t s = std::int64_t{image::endSysGlobals} + 1; s < end; ++s) {
        const text::Node* node = image::slotNodes[static_cast<std::size_t>(s)];
        const std::uint32_t word = image::globalValues[static_cast<std::size_t>(s)];
        if (node != nullptr && node->valueType == image::kField && word < 0x10000) systemFieldOffsets[word] = true;
    }
}

}  // namespace

bool IsSystemField(std::uint16_t fieldOffset) {
    if (systemFieldOffsets.empty()) BuildIndex();
    return systemFieldOffsets[fieldOffset];
}

void ResetSystemFields() { systemFieldOffsets.clear(); }

}  // namespace morlo::output
