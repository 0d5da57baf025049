#include "decompiler/decompiler_state.h"

#include "decompiler/translation_context.h"

namespace morlo::decompiler {

std::vector<std::optional<StatementNodes>> bodyLists;
std::vector<std::uint16_t> arrayGlobals;
text::CallNode* currentCall = nullptr;

void ResetDecompiler() {
    currentBody.Clear();
    currentStatement = {};
    statementCounter = 0;
    bodyLists.clear();
    arrayGlobals.clear();
    currentCall = nullptr;
}

}  // namespace morlo::decompiler
