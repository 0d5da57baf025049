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

// The descriptor of `name`, created or emptied, unless it is the file `keep`.
int OpenReplacing(const std::string& name, const FileIdentity& keep) {
    // A file that this open makes is new and empty: it is not the image, and there is nothing
    // to truncate. Any other failure is the one the plain open below would meet too.
    const int created = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (created >= 0) return created;
    if (errno != EEXIST) throw InOutError(errno);
    const int opened = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (opened < 0) throw InOutError(errno);
    // One look at the file answers both questions below.
    struct stat info {};
    const bool known = ::fstat(opened, &info) == 0;
    if (known && keep.valid && IdentityFrom(info) == keep) {
        ::close(opened);
        throw InOutError(EACCES);
    }
    if (known && HasContent(info) && ::ftruncate(opened, 0) != 0) {
        const int error = errno;
        ::close(opened);
        throw InOutError(error);
    }
    return opened;
}

}  // namespace

TextFile::~TextFile() { Abandon(); }

void TextFile::Create(std::string_view name, const FileIdentity& keep) {
    Abandon();
    writer_.Reset(OpenReplacing(std::string(name), keep));
}

void TextFile::Close() {
    writer_.Flush();
    const int fd = writer_.Reset(-1);
    if (fd >= 0 && ::close(fd) != 0) throw InOutError(errno);
}

void TextFile::Abandon() {
    if (const int fd = writer_.Reset(-1); fd >= 0) ::close(fd);
}

}  // namespace morlo
