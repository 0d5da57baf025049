#include "recovery/source_set.h"

namespace morlo::recovery {

SourceSet DecompileProgram(const program::Program& program) {
    if (program.functions.size() > 1) throw Unsupported("decompiling function bodies is not written yet");
    return {{{"progs.src", "progs.dat\n"}}, {}, 0, 0};
}

}  // namespace morlo::recovery
