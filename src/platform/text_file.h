#pragma once
// An output text file in the current directory: created or replaced, buffered, CR LF line ends,
// every create, write and close checked.

#include <cstdint>
#include <string_view>

#include "platform/fd_writer.h"

namespace morlo {

// Which file an open descriptor refers to.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool valid = false;
    bool operator==(const FileIdentity&) const = default;
};

FileIdentity IdentityOf(int fd);

class TextFile {
public:
    TextFile() = default;
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    ~TextFile();

    // Creates or replaces the file. A name that turns out to be the file `keep` (the open
    // image) is neither truncated nor written: that is refused as access denied.
    void Create(std::string_view name, const FileIdentity& keep);
    void Write(std::string_view text) { writer_.Write(text); }
    void WriteLine(std::string_view text = {}) { writer_.WriteLine(text); }
    void Close();
    // Forgets the open file without writing what is buffered (after a failure).
    void Abandon();

private:
    FdWriter writer_;
};

}  // namespace morlo
