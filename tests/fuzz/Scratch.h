#pragma once
// The private scratch folder of one fuzzing process: $TMPDIR (or /tmp) /fuzz_store.PID, made on
// first use and removed, with the files named here, when the process exits. The paths live in
// static storage without destructors, so the exit handler can still read them.

namespace scratch {

// The path of `name` (a plain file name) in the scratch folder; aborts when the folder cannot be
// made. The returned pointer stays valid for the process's life.
const char* path(const char* name);

} // namespace scratch
