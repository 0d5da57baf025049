#include "platform/text_file.h"

#include "platform/write_queue.h"

namespace morlo {

TextFile::~TextFile() { Abandon(); }

void TextFile::Create(std::string_view name, const FileIdentity& keep) {
    Abandon();
    write_queue::Create(fd_, name, keep);
}

void TextFile::Close() {
    writer_.Flush();
    write_queue::Close(fd_);
}

void TextFile::Abandon() {
    writer_.Discard();
    write_queue::Abandon(fd_);
}

}  // namespace morlo
