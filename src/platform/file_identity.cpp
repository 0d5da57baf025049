/*
 * Identifies an open file by the device and inode numbers fstat reports; when fstat fails, valid
 * stays false.
 */
#include "platform/file_identity.h"

#include <sys/stat.h>

namespace morlo {

FileIdentity IdentityFrom(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), true};
}

FileIdentity IdentityOf(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return {};
    return IdentityFrom(info);
}

}  // namespace morlo
