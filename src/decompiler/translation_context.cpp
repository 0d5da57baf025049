#include "decompiler/translation_context.h"

#include "image/image.h"
#include "image/slot_table.h"
#include "platform/console.h"
#include "platform/failure.h"

namespace morlo::decompiler {

StatementList currentBody;
image::Statement currentStatement;
std::int64_t statementCounter = 0;
SlotTableView slotTable;
std::int64_t translationAllowance = INT64_MAX;

void SlotOutOfBounds() {
    console::WriteLine("Variable out of bounds");
    throw ProgramBreak();
}

void NoSuchFunction() { throw ListError(); }

void SetTranslationAllowance(std::int64_t steps) { translationAllowance = steps; }

void TranslationWorkSpent() { throw ProgramBreak(); }

}  // namespace morlo::decompiler
