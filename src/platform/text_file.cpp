#include "platform/text_file.h"

#include "platform/write_queue.h"

namespace morlo {

TextFile::~TextFile() { Abandon(); }

void TextFile::Create(std::string_view name, const FileIdentity& keep) {
    Abandon();
    open_ = true;
    write_queue::Create(fd_, name, keep);
}

void TextFile::Close() {
    writer_.Flush();
    open_ = false;
    write_queue::Close(fd_);
}

// Only a file left open by a failure needs it: a closed one would cost the queue a request.
void TextFile::Abandon() {
    writer_.Discard();
    if (!open_) return;
    open_ = false;
    write_queue::Abandon(fd_);
}

}  // namespace morlo
