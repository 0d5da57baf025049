#pragma once
// The directory morlo writes its source into. Every file is created relative to the directory's
// descriptor, never through a symbolic link inside it, first under a temporary name; Commit
// renames them all into place, and whatever is not committed is removed again, so that a run
// that fails leaves no half-written file under a name that looks complete.

#include <cstddef>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_identity.h"

namespace morlo {

// The directory exists, holds something and was not allowed to be written into.
class OutputNotEmpty : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file name that could lead out of the directory or that no file system holds.
class UnsafeOutputPath : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An output file would replace the input image.
class OutputIsImage : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Creating, writing or renaming something in the directory failed.
class CannotWrite : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The components of a relative '/'-separated path; throws UnsafeOutputPath for an absolute path,
// an empty, "." or ".." component, a zero byte or an overlong name.
std::vector<std::string> PathComponents(std::string_view path);

class OutputDirectory {
public:
    // Opens `path`, creating it (not its parents) when missing; a symbolic link the user named
    // is followed. A directory that holds anything is refused unless `replace`. No file written
    // may be `image`.
    OutputDirectory(const std::string& path, bool replace, const FileIdentity& image);
    OutputDirectory(const OutputDirectory&) = delete;
    OutputDirectory& operator=(const OutputDirectory&) = delete;
    // Removes the temporaries of files not committed.
    ~OutputDirectory();

    // Writes `text` to a temporary beside `relativePath`, creating the directories on the way.
    void Stage(std::string_view relativePath, std::string_view text);
    // Renames every staged file to its name, replacing what was there.
    void Commit();

private:
    struct Staged {
        std::vector<std::string> directories;
        std::string temporary;
        std::string name;
    };

    // The descriptor of a directory below the root, created when `create`, or the root's for
    // none; the caller closes it unless it is the root's.
    int OpenDirectory(const std::vector<std::string>& directories, bool create) const;
    std::string DescribePath(const std::vector<std::string>& directories, std::string_view name) const;

    std::string path_;
    int fd_ = -1;
    FileIdentity image_;
    std::vector<Staged> staged_;
    std::set<std::string> stagedPaths_;
    std::string temporaryPrefix_;  // with this process's number
    std::size_t temporaries_ = 0;
};

}  // namespace morlo
