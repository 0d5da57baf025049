#include "platform/text_file.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/failure.h"

namespace morlo {
namespace {

// Devices and pipes have nothing to truncate; O_TRUNC would pass them over too. Nor has an
// empty file, and truncating one still costs the file system a journal update.
bool HasContent(const struct stat& info) { return S_ISREG(info.st_mode) && info.st_size > 0; }

FileIdentity IdentityFrom(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), true};
}

}  // namespace

FileIdentity IdentityOf(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return {};
    return IdentityFrom(info);
}

TextFile::~TextFile() { Abandon(); }

void TextFile::Create(std::string_view name, const FileIdentity& keep) {
    Abandon();
    std::string path(name);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) throw InOutError(errno);
    // One look at the file answers both questions below.
    struct stat info {};
    const bool known = ::fstat(fd, &info) == 0;
    if (known && keep.valid && IdentityFrom(info) == keep) {
        ::close(fd);
        throw InOutError(EACCES);
    }
    if (known && HasContent(info) && ::ftruncate(fd, 0) != 0) {
        int error = errno;
        ::close(fd);
        throw InOutError(error);
    }
    writer_.Reset(fd);
}

void TextFile::Close() {
    writer_.Flush();
    int fd = writer_.Fd();
    writer_.Reset(-1);
    if (fd >= 0 && ::close(fd) != 0) throw InOutError(errno);
}

void TextFile::Abandon() {
    int fd = writer_.Fd();
    writer_.Reset(-1);
    if (fd >= 0) ::close(fd);
}

}  // namespace morlo
