#pragma once
// Which entity fields are system fields: those that a field-typed global between the two
// end-of-system markers refers to.

#include <cstdint>

namespace morlo::output {

bool IsSystemField(std::uint16_t fieldOffset);
// Forgets the index, which is built on first use after translation.
void ResetSystemFields();

}  // namespace morlo::output
