#pragma once
// Entity-field definitions, read in order and declared as ".type name;" lines.

#include <cstdint>

#include "image/image.h"
#include "image/records.h"

namespace morlo::output {

// Hands field definitions 1 to count − 1 to `visit` in order; when `visit` answers true, the
// three component definitions that follow (those of a vector field) are passed over.
template <class Visit>
void ForEachFieldDef(Visit visit) {
    for (std::int64_t d = 1; d < image::header.fieldDefs.count; ++d)
        if (visit(image::ReadFieldDef(d))) d += 3;
}

// Writes ".type name;" for the definition, as a variable of its type and name declares itself;
// answers the slots the declaration counted (3 for a vector).
std::int32_t WriteFieldLine(const image::FieldDef& def);

}  // namespace morlo::output
