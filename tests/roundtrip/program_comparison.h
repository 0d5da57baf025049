#pragma once
// Judges whether a rebuilt image is the same program as the original: function by function,
// with every place a compiler is free to choose (which global slot holds a local, a constant or a
// temporary) taken out of the instructions first.

#include <cstddef>
#include <string>
#include <vector>

#include "program/program.h"

namespace morlo::test {

struct StatementDifference {
    std::string function;
    std::size_t statement = 0;  // counted from the function's first statement
    std::string original;       // the canonical statement, or what differs about the function
    std::string rebuilt;
};

struct ProgramComparison {
    std::size_t functions = 0;  // functions with a body in the original
    std::size_t equalFunctions = 0;
    std::vector<std::string> differingFunctions;      // in the original's order
    std::vector<StatementDifference> firstDifferences;  // of the first few differing functions
    std::vector<std::string> definitionDifferences;   // header, globals, fields, builtins, extra functions

    bool Same() const { return equalFunctions == functions && definitionDifferences.empty(); }
    double EqualShare() const { return functions == 0 ? 1.0 : double(equalFunctions) / double(functions); }
    // "n of m functions equal (share)".
    std::string Summary() const;
    // The summary, then the differences, one per line.
    std::string Report() const;
};

ProgramComparison CompareProgram(const program::Program& original, const program::Program& rebuilt);

}  // namespace morlo::test
