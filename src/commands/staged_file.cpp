/*
 * Keeps one output file at a time in the workspace's StagedFile: bytes are buffered into a
 * temporary file, which commit_staged_file renames into place or discard_staged_file removes.
 */
#include "commands/staged_file.h"

#include <cstring>

#include "rom/rom_image.h"
#include "workspace/buffered_bytes.h"
#include "workspace/workspace.h"

bool open_staged_file(const char* final_path) {
  StagedFile& staged = workspace.staged_file;
  // There is only one StagedFile, so a file still open from before is dropped first.
  discard_staged_file();
  const std::size_t length = std::strlen(final_path);
  // A name that exactly fills the buffer is refused too, as its terminating null needs a place.
  if (length >= sizeof staged.final_name) return false;
  if (!rom_may_replace(final_path)) return false;
  staged.file = platform_create_temporary_file(final_path, staged.temporary_name, sizeof staged.temporary_name);
  if (staged.file == no_file) return false;
  std::memcpy(staged.final_name, final_path, length + 1);
  staged.is_open = 1;
  staged.pending = 0;
  staged.written = 0;
  staged.write_failed = false;
  return true;
}

static void write_out_pending() {
  StagedFile& staged = workspace.staged_file;
  write_out_at(staged.file, staged.written, staged.bytes, staged.pending, staged.write_failed);
}

void write_staged_bytes(const void* bytes, std::size_t count) {
  StagedFile& staged = workspace.staged_file;
  append_buffered(staged.bytes, sizeof staged.bytes, staged.pending, bytes, count, write_out_pending);
}

bool commit_staged_file() {
  StagedFile& staged = workspace.staged_file;
  if (!staged.is_open) return false;
  write_out_pending();
  // On the disk before it takes the final name: a crash or a power cut
  // after the rename finds the whole file there, not an empty one.
  const bool written = !staged.write_failed && platform_sync_file(staged.file);
  // Closed even after a failed write or sync, so the handle is released either way.
  const bool closed = platform_close(staged.file);
  staged.is_open = 0;
  // Tried only when all before it worked; otherwise the file already at the final name stays
  // untouched.
  const bool renamed = written && closed && platform_replace_file(staged.temporary_name, staged.final_name);
  if (!renamed) (void)platform_remove_file(staged.temporary_name);
  // Comes last, so a signal during the steps above still removes the temporary file.
  platform_forget_on_signal();
  return renamed;
}

void discard_staged_file() {
  StagedFile& staged = workspace.staged_file;
  // Does nothing after a commit, successful or not, since that clears is_open.
  if (!staged.is_open) return;
  (void)platform_close(staged.file);
  staged.is_open = 0;
  (void)platform_remove_file(staged.temporary_name);
  platform_forget_on_signal();
}
