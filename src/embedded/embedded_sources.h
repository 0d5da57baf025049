#pragma once
// The source files some images carry after their program: a ZIP archive appended by current
// fteqcc, or the older table at the header's ofsfiles. Nothing here stops a run: an entry that
// cannot be read, is too large or has a name that cannot be made safe is left out with a
// warning, and the program is decompiled all the same.

#include <cstdint>
#include <string>
#include <vector>

#include "program/program.h"

namespace morlo::embedded {

struct EmbeddedFile {
    std::string path;  // relative, '/'-separated, without empty, "." or ".." components
    std::string bytes;
};

struct EmbeddedSources {
    std::vector<EmbeddedFile> files;
    std::vector<std::string> warnings;
};

// All files together may hold at most this many times the image's size: sources deflate far
// less than that, and a stated size beyond it is a lie or a bomb.
inline constexpr std::uint64_t kMaxExpansion = 32;

EmbeddedSources ReadEmbeddedSources(const program::ByteSource& source, const program::Program& program);

// Gathers the files of both kinds of container under one size bound and one set of names.
class Collector {
public:
    explicit Collector(std::uint64_t imageSize) : remaining_(imageSize * kMaxExpansion) {}

    // False, with a warning, when `size` more bytes would pass the bound.
    bool Affords(const std::string& name, std::uint64_t size);
    // Adds the file under a safe form of `name`, or leaves it out with a warning.
    void Add(const std::string& name, std::string bytes);
    void Warn(std::string warning) { result_.warnings.push_back(std::move(warning)); }

    EmbeddedSources Take() { return std::move(result_); }

private:
    std::uint64_t remaining_;
    std::vector<std::string> directories_;
    EmbeddedSources result_;
};

// The name as a relative path: backslashes taken as separators, empty, "." and ".." components
// dropped. Empty when nothing is left.
std::string SafeRelativePath(const std::string& name);

}  // namespace morlo::embedded
