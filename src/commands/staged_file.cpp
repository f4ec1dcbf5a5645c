/*
 * Holds a single output file in workspace.staged_file from opening to its end, which is either a
 * commit under the final name or a discard. The is_open flag guards both ends: a second commit
 * returns false, and a discard after a commit does nothing.
 */
#include "commands/staged_file.h"

#include <cstdio>
#include <cstring>

#include "rom/rom_image.h"
#include "workspace/workspace.h"

std::FILE* open_staged_file(const char* final_path) {
  StagedFile& staged = workspace.staged_file;
  // Drops a file still staged from before, since the names and stream below are about to be
  // overwritten.
  discard_staged_file();
  const std::size_t length = std::strlen(final_path);
  // An equal length is refused too: the terminating null needs one more byte.
  if (length >= sizeof staged.final_name) return nullptr;
  if (!rom_may_replace(final_path)) return nullptr;
  staged.file = platform_create_temporary_file(final_path, staged.temporary_name, sizeof staged.temporary_name);
  if (staged.file == nullptr) return nullptr;
  std::memcpy(staged.final_name, final_path, length + 1);
  staged.is_open = 1;
  return staged.file;
}

bool commit_staged_file() {
  StagedFile& staged = workspace.staged_file;
  if (!staged.is_open) return false;
  // On the disk before it takes the final name: a crash or a power cut
  // after the rename finds the whole file there, not an empty one.
  const bool written = std::ferror(staged.file) == 0 && platform_sync_stream(staged.file);
  // A statement of its own, so the stream is closed even when the write or sync failed.
  const bool closed = std::fclose(staged.file) == 0;
  staged.is_open = 0;
  const bool renamed = written && closed && platform_replace_file(staged.temporary_name, staged.final_name);
  if (!renamed) (void)std::remove(staged.temporary_name);
  platform_forget_on_signal();
  return renamed;
}

void discard_staged_file() {
  StagedFile& staged = workspace.staged_file;
  if (!staged.is_open) return;
  std::fclose(staged.file);
  staged.is_open = 0;
  (void)std::remove(staged.temporary_name);
  platform_forget_on_signal();
}
