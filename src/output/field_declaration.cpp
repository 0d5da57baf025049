/*
 * Declares a field through a temporary variable node built from its name offset and the low byte
 * of its type word.
 */
#include "output/field_declaration.h"

#include "text/node.h"
#include "text/out_file.h"

namespace morlo::output {

std::int32_t WriteFieldLine(const image::FieldDef& def) {
    text::VariableNode field(static_cast<std::uint8_t>(def.type & 0xFF));
    field.nameOffset = def.nameOffset;
    text::Write(".");
    const std::int32_t slots = field.Declare();
    text::WriteLine(";");
    return slots;
}

}  // namespace morlo::output
