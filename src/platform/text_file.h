#pragma once
// An output text file in the current directory: created or replaced, buffered, CR LF line ends,
// every create, write and close checked.

#include <cstddef>
#include <span>
#include <string_view>

#include "platform/fd_writer.h"
#include "platform/file_identity.h"

namespace morlo {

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
    // See FdWriter.
    std::span<char> SpareRoom() { return writer_.SpareRoom(); }
    void Keep(std::size_t bytes) { writer_.Keep(bytes); }
    void Close();
    // Forgets the open file without writing what is buffered (after a failure).
    void Abandon();

private:
    FdWriter writer_;
};

}  // namespace morlo
