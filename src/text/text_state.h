#pragma once

namespace morlo::text {

// Frees every node and forgets the printing state, for a fresh run in the same process.
void ResetText();

}  // namespace morlo::text
