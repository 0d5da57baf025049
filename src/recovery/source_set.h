#pragma once
// What decompiling a program gives morlo's driver to write: the source files and what the
// run has to say about them.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "program/program.h"

namespace morlo::recovery {

struct SourceFile {
    std::string path;  // relative to the output directory, '/'-separated, already a safe name
    std::string text;  // LF line ends
};

struct SourceSet {
    std::vector<SourceFile> files;      // progs.src first
    std::vector<std::string> warnings;  // one line each, without the program and image prefix
    std::size_t functions = 0;
    std::size_t gotos = 0;
    std::size_t plainFunctions = 0;  // written in the plain form, each with a warning
};

// A construct this version cannot write as source yet; the message names the function.
class Unsupported : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

SourceSet DecompileProgram(const program::Program& program);

}  // namespace morlo::recovery
