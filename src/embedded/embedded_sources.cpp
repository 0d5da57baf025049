/*
 * Collects the source files an image carries into one list, with warnings for entries left out.
 * The table reader runs first and the ZIP reader second, both feeding one Collector, so an earlier
 * file keeps its name and uses up part of the size bound before a later one is considered. The
 * readers ask Affords before they unpack an entry and call Add once they hold its bytes.
 */
#include "embedded/embedded_sources.h"

#include <algorithm>

#include "embedded/file_table.h"
#include "embedded/zip_archive.h"

namespace morlo::embedded {
namespace {

bool Contains(const std::vector<std::string>& paths, const std::string& path) {
    return std::find(paths.begin(), paths.end(), path) != paths.end();
}

}  // namespace

// Splits at either slash and joins the kept components again: "..\src/./a.qc" becomes "src/a.qc",
// and "../" becomes empty.
std::string SafeRelativePath(const std::string& name) {
    std::string path;
    std::size_t begin = 0;
    while (begin <= name.size()) {
        std::size_t end = name.find_first_of("/\\", begin);
        if (end == std::string::npos) end = name.size();
        const std::string component = name.substr(begin, end - begin);
        if (!component.empty() && component != "." && component != "..") {
            if (!path.empty()) path += '/';
            path += component;
        }
        // After the last component end equals the size, so this steps past it and ends the loop.
        begin = end + 1;
    }
    return path;
}

// Only compares; the budget shrinks in Add, so an entry that fails later costs nothing.
bool Collector::Affords(const std::string& name, std::uint64_t size) {
    if (size <= remaining_) return true;
    Warn("embedded file \"" + name + "\" left out: it states " + std::to_string(size) +
         " bytes, more than the image's size allows");
    return false;
}

void Collector::Add(const std::string& name, std::string bytes) {
    const std::string path = SafeRelativePath(name);
    if (path.empty()) {
        Warn("embedded file \"" + name + "\" left out: its name has no usable part");
        return;
    }
    // A file whose name is another's directory, or the other way round, could not be written.
    std::vector<std::string> parents;
    // For "a/b/c.qc" this gathers "a" and "a/b".
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
        parents.push_back(path.substr(0, slash));
    // Once "a/b" is taken, "a", "a/b" and "a/b/c" all clash.
    const bool clash = Contains(directories_, path) ||
                       std::any_of(result_.files.begin(), result_.files.end(), [&](const EmbeddedFile& file) {
                           return file.path == path || Contains(parents, file.path);
                       });
    if (clash) {
        Warn("embedded file \"" + name + "\" left out: another embedded file has that name");
        return;
    }
    if (path != name) Warn("embedded file \"" + name + "\" written as \"" + path + "\"");
    // The minimum keeps the unsigned budget from wrapping below zero.
    remaining_ -= std::min<std::uint64_t>(remaining_, bytes.size());
    directories_.insert(directories_.end(), parents.begin(), parents.end());
    result_.files.push_back({path, std::move(bytes)});
}

EmbeddedSources ReadEmbeddedSources(const program::ByteSource& source, const program::Program& program) {
    Collector collector(source.Size());
    if (program.attachments.fileTableOffset != 0)
        ReadFileTable(source, program.attachments.fileTableOffset, collector);
    ReadZipArchive(source, program.attachments.sectionsEnd, collector);
    return collector.Take();
}

}  // namespace morlo::embedded
