/*
 * Writes a set of files in two phases, so that a final name only ever receives a completely
 * written file. Stage checks the relative path, walks to its directory from the root's descriptor,
 * writes the text under a temporary name and records it in the staged list; Commit renames the
 * recorded files and takes each off that list. The destructor unlinks the temporaries of whatever
 * the list still holds, which makes the list the one record of what needs cleaning up. Failures
 * are thrown as exceptions, with errno carried up to where the message is built.
 */
#include "platform/output_directory.h"

#include <algorithm>
#include <utility>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morlo {
namespace {

// Room below the system's limits, so that a name that passes can always be created.
constexpr std::size_t kLongestComponent = 255;
constexpr std::size_t kLongestPath = 4000;

// A directory's descriptor, closed unless it is the root's, which the output directory keeps.
class Descriptor {
public:
    Descriptor(int fd, int root) : fd_(fd), root_(root) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        // OpenDirectory answers the root's own descriptor for a file without directories; closing
        // that here would break every later call.
        if (fd_ >= 0 && fd_ != root_) ::close(fd_);
    }
    int Get() const { return fd_; }

private:
    int fd_;
    int root_;
};

std::string ErrorText(int errorNumber) {
    // ELOOP is what O_NOFOLLOW answers for a symbolic link; its own text speaks of many levels.
    if (errorNumber == ELOOP) return "is a symbolic link, which morlo does not follow";
    return std::strerror(errorNumber);
}

bool HoldsAnything(int fd) {
    // closedir also closes the descriptor the listing was made from, so the listing gets a
    // duplicate and the caller's stays open.
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    DIR* listing = copy < 0 ? nullptr : ::fdopendir(copy);
    if (listing == nullptr) {
        if (copy >= 0) ::close(copy);
        return true;  // what cannot be listed is not known to be empty
    }
    bool found = false;
    while (const dirent* entry = ::readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            found = true;
            break;
        }
    }
    ::closedir(listing);
    return found;
}

// False, with errno set, when a write fails.
bool WriteAll(int fd, std::string_view text) {
    // A write may take only part: if 6 of 10 bytes are written, the loop goes on with the last 4.
    // Empty text succeeds without a write.
    while (!text.empty()) {
        const ssize_t done = ::write(fd, text.data(), text.size());
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) return false;
        text.remove_prefix(static_cast<std::size_t>(done));
    }
    return true;
}

}  // namespace

std::vector<std::string> PathComponents(std::string_view path) {
    const auto refuse = [&](const char* why) {
        throw UnsafeOutputPath("refused to write \"" + std::string(path.substr(0, 200)) + "\": " + why);
    };
    if (path.empty()) refuse("empty name");
    if (path.size() > kLongestPath) refuse("name too long");
    if (path.find('\0') != std::string_view::npos) refuse("zero byte in the name");
    if (path.front() == '/') refuse("absolute path");
    std::vector<std::string> components;
    std::size_t begin = 0;
    while (true) {
        // For "src/a.c" the first round takes "src" and sets begin to 4; the second finds no
        // slash, so end becomes the size, 7, and "a.c" is the last. A trailing slash, as in
        // "src/", leaves an empty last component, which is refused.
        const std::size_t end = std::min(path.find('/', begin), path.size());
        const std::string_view component = path.substr(begin, end - begin);
        if (component.empty() || component == ".") refuse("empty or \".\" component");
        if (component == "..") refuse("\"..\" component");
        if (component.size() > kLongestComponent) refuse("component too long");
        components.emplace_back(component);
        if (end == path.size()) return components;
        begin = end + 1;
    }
}

OutputDirectory::OutputDirectory(const std::string& path, bool replace, const FileIdentity& image)
    : path_(path), image_(image), temporaryPrefix_(".morlo-" + std::to_string(::getpid()) + "-") {
    // A directory made here needs no check for contents. EEXIST is also the answer for something
    // that is not a directory; O_DIRECTORY then makes the open below fail.
    const bool created = ::mkdir(path.c_str(), 0777) == 0;
    if (!created && errno != EEXIST) throw CannotWrite(path + ": cannot create the directory: " + ErrorText(errno));
    fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) throw CannotWrite(path + ": cannot open the directory: " + ErrorText(errno));
    // The destructor does not run when a constructor throws, so the descriptor is closed by hand
    // before the throw.
    if (!created && !replace && HoldsAnything(fd_)) {
        ::close(fd_);
        throw OutputNotEmpty(path + ": the directory is not empty (--force replaces the files morlo writes)");
    }
}

OutputDirectory::~OutputDirectory() {
    for (const Staged& file : staged_) {
        // Directories are not created here: if one can no longer be opened, its temporary is
        // passed over, as a destructor has nobody to report to.
        const Descriptor directory(OpenDirectory(file.directories, false), fd_);
        if (directory.Get() >= 0) ::unlinkat(directory.Get(), file.temporary.c_str(), 0);
    }
    ::close(fd_);
}

// The root's own descriptor for a file in the root, as most are: a copy for each file was four
// system calls of the ten it took (nodogs writes 32 files).
int OutputDirectory::OpenDirectory(const std::vector<std::string>& directories, bool create) const {
    // Goes down one component at a time, holding one descriptor besides the root's. A failed step
    // leaves current at -1, which ends the loop and is returned.
    int current = fd_;
    for (const std::string& name : directories) {
        if (current < 0) break;
        int next = -1;
        if (!create || ::mkdirat(current, name.c_str(), 0777) == 0 || errno == EEXIST)
            // O_NOFOLLOW: a link planted inside the directory must not lead the writes out of it.
            next = ::openat(current, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // close may change errno, and callers build their message from the errno of the mkdirat or
        // openat that failed.
        const int failure = errno;
        if (current != fd_) ::close(current);
        errno = failure;
        current = next;
    }
    return current;
}

std::string OutputDirectory::DescribePath(const std::vector<std::string>& directories, std::string_view name) const {
    std::string described = path_;
    for (const std::string& directory : directories) described += "/" + directory;
    return described + "/" + std::string(name);
}

void OutputDirectory::Stage(std::string_view relativePath, std::string_view text) {
    std::vector<std::string> components = PathComponents(relativePath);
    const std::string joined(relativePath);
    // Comparing the text is enough to find a repeated path: empty, "." and ".." components were
    // refused above, so "a//b" or "./a" cannot stand for a path already staged. Commit does not
    // clear this set, so a path stays taken for the object's lifetime.
    if (stagedPaths_.contains(joined))
        throw UnsafeOutputPath("refused to write \"" + joined + "\" twice");
    // PathComponents returns at least one component or throws, so back() exists: "src/a.c" gives
    // the name "a.c" and the directories {"src"}.
    Staged file{{}, {}, components.back()};
    components.pop_back();
    file.directories = std::move(components);
    const Descriptor directory(OpenDirectory(file.directories, true), fd_);
    if (directory.Get() < 0)
        throw CannotWrite(DescribePath(file.directories, "") + ": cannot create or open: " + ErrorText(errno));
    // The name itself is examined, not a link's target, because the rename would replace only the
    // link. A hard link to the image has the same device and inode and is refused; an image
    // identity that is not valid matches nothing.
    struct stat existing {};
    if (::fstatat(directory.Get(), file.name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
        IdentityFrom(existing) == image_)
        throw OutputIsImage(DescribePath(file.directories, file.name) + ": refused to replace the input image");

    int fd = -1;
    do {
        // With process number 1234 the first is ".morlo-1234-1.tmp". If that name is taken, O_EXCL
        // fails with EEXIST and the next number is tried, so no existing file is overwritten.
        file.temporary = temporaryPrefix_ + std::to_string(++temporaries_) + ".tmp";
        fd = ::openat(directory.Get(), file.temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0666);
    } while (fd < 0 && errno == EEXIST);
    if (fd < 0) throw CannotWrite(DescribePath(file.directories, file.name) + ": cannot create: " + ErrorText(errno));
    // Recorded before the write, so that the destructor also removes a temporary whose write or
    // close fails.
    staged_.push_back(file);
    stagedPaths_.insert(joined);
    const bool written = WriteAll(fd, text);
    // Saved because the close below may overwrite the errno of a failed write.
    const int writeError = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed)
        throw CannotWrite(DescribePath(file.directories, file.name) + ": cannot write: " +
                          ErrorText(written ? errno : writeError));
}

void OutputDirectory::Commit() {
    // The last staged first, so that the first (the project file) appears only when all the
    // others are in place.
    while (!staged_.empty()) {
        const Staged& file = staged_.back();
        const Descriptor directory(OpenDirectory(file.directories, false), fd_);
        if (directory.Get() < 0 ||
            ::renameat(directory.Get(), file.temporary.c_str(), directory.Get(), file.name.c_str()) != 0)
            throw CannotWrite(DescribePath(file.directories, file.name) + ": cannot rename into place: " +
                              ErrorText(errno));
        // Taken off only after its rename: if that throws, this file and those not reached yet
        // stay listed for the destructor, while those already renamed stay in place.
        staged_.pop_back();
    }
}

}  // namespace morlo
