#pragma once
// Which file an open descriptor refers to.

#include <cstdint>

struct stat;

namespace morlo {

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool valid = false;
    bool operator==(const FileIdentity&) const = default;
};

FileIdentity IdentityFrom(const struct stat& info);
FileIdentity IdentityOf(int fd);

}  // namespace morlo
