#pragma once
// A ZIP archive at the end of the image: stored or deflated files, as fteqcc writes them.

#include <cstdint>

#include "embedded/embedded_sources.h"

namespace morlo::embedded {

// Finds the archive's end record after `sectionsEnd` and adds every file in it; an image
// without one, or with fteqcc's empty one, adds nothing.
void ReadZipArchive(const program::ByteSource& source, std::uint64_t sectionsEnd, Collector& collector);

}  // namespace morlo::embedded
