#pragma once
// Every write to standard output and to the output files, carried out in the order it is asked
// for. During a run a worker thread carries them out while the run goes on; one that fails ends
// the run just as if it had failed when it was asked for (see Stop). Otherwise, and when no
// thread can be had, each is carried out at once and throws its failure to the caller.

#include <cstddef>
#include <exception>
#include <string_view>

#include "platform/file_identity.h"

namespace morlo::write_queue {

// The run waits for the worker rather than have more than `maxAhead` bytes waiting.
void Start(std::size_t maxAhead);
// Waits for the worker and ends it, and answers the failure the run ended with: a handed-over
// write that failed came before `failure`, which the run met later (or never). That write's
// failure also leaves standard output's buffer holding just what it held when the write was
// asked for, as the run would have left it.
std::exception_ptr Stop(std::exception_ptr failure);

// `fd` names the destination: standard output's descriptor, or a file's, which Create sets and
// Close and Abandon set back to -1. It is only touched where the writes are carried out.

// Creates or replaces the file `name` in the current directory. A name that turns out to be
// the file `keep` is neither truncated nor written: that is refused as access denied.
void Create(int& fd, std::string_view name, const FileIdentity& keep);
// Writes `head`, `text` and `end` in one piece.
void Write(int& fd, std::string_view head, std::string_view text, std::string_view end);
void Close(int& fd);
// Closes without checking, after a failure.
void Abandon(int& fd);

bool HasWorker();

}  // namespace morlo::write_queue
