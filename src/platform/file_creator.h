#pragma once
// Creates the files a run is going to write ahead of their turn, on a thread of its own (two
// when many names wait): creating a file costs the file system about as much as writing it, and
// the run's writes need not wait for it. Each is created as a new file; the Create of its name
// takes it (see write_queue), and one that no Create took is removed at Stop.

#include <string>
#include <string_view>

#include "platform/file_identity.h"

namespace morlo::file_creator {

// From now on names may be handed over; they are created once a thread runs (StartThread).
void Accept();
// Starts the thread, if one can be had; called by a thread of the run's other than its own.
void StartThread();
// Ends the threads and removes what they created that no Create took, except a file that another
// name reached meanwhile: that one is the run's.
void Stop();
// Has the threads end, without waiting for them, once they have created every name handed over:
// none are handed over after this. The files stay to be taken until Stop.
void StopSoon();

// Has the new file `name` created, after the names handed over before, for a Create of that name
// that the run surely asks for if it succeeds. A name that exists already, or cannot be created
// then, is left to that Create. Nothing unless accepting.
void CreateAhead(std::string_view name);
// Waits until every name handed over is dealt with (no more than may wait for their Create at a
// time); the run never needs to, but a test of what was created does.
void AwaitFilesAhead();

// For the Create of `name`: the descriptor of the file created ahead under that name, or -1;
// either way the name is not created ahead any more. A file another name has reached since is
// emptied first, as a replaced file would be.
int Take(const std::string& name);
// A Create has opened this existing file: if it was created ahead, the run has it now.
void NoteReopened(const FileIdentity& identity);

}  // namespace morlo::file_creator
