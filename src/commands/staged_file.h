// A command's own output file (the contact sheet, a patch), written whole
// under a temporary name in its folder and renamed into place only when
// complete: a failure leaves no cut file, and an earlier one as it was.
#pragma once

#include <cstddef>

// Creates the temporary file for final_path, open for writing (StagedFile,
// with its flag set); false when it cannot be created, when final_path is a
// folder or another special file, and when it is the ROM image itself (after
// links), which is then never opened.
bool open_staged_file(const char* final_path);

// Adds count bytes to the file; they are written out when StagedFile's buffer
// fills and at commit_staged_file, which reports a failed write.
void write_staged_bytes(const void* bytes, std::size_t count);

// Writes out what is waiting, puts the temporary file on the disk (fsync),
// closes it and renames it to its final name; false when a write, the sync,
// the close or the rename failed (the temporary file is then removed). Until
// then a SIGINT, SIGTERM or SIGHUP removes the temporary file before the
// process ends.
bool commit_staged_file();

// On the way out of a failure: closes and removes the temporary file, if any.
void discard_staged_file();
