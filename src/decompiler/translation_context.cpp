#include "decompiler/translation_context.h"

#include "image/image.h"
#include "image/slot_table.h"
#include "platform/console.h"
#include "platform/failure.h"

namespace morlo::decompiler {

StatementList currentBody;
image::Statement currentStatement;
std::int64_t statementCounter = 0;
std::int64_t translationAllowance = INT64_MAX;

void SlotOutOfBounds() {
    console::WriteLine("Variable out of bounds");
    throw ProgramBreak();
}

void SetTranslationAllowance(std::int64_t steps) { translationAllowance = steps; }

void TranslationWorkSpent() { throw ProgramBreak(); }

image::FunctionRecord& FunctionAt(std::int64_t number) {
    if (number < 0 || static_cast<std::uint64_t>(number) >= image::functionRecords.size()) throw ListError();
    return image::functionRecords[static_cast<std::size_t>(number)];
}

}  // namespace morlo::decompiler
