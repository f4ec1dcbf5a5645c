// What an insert into a patch, or a dry run, changes: the encoded portraits
// the insert's walk collects, in slot order, laid over the image's own bytes
// to give the inserted image's bytes (those a later slot finds, and a patch's
// wherever they differ). The image itself is only read.
#pragma once

#include <cstdint>

// Forgets every collected portrait.
void start_patch_changes();

// Keeps the workspace's TileBlock and SnesPalette as the 1,744 bytes the
// insert would write at offset (which lies inside the image).
void collect_patch_portrait(std::uint32_t offset);

// Lays the portraits collected so far, in slot order, over the 1,744 bytes
// read from the image at offset: what the image holds there once the insert
// has written them (each overlapping part, a later slot winning).
void lay_collected_portraits(std::uint32_t offset, std::uint8_t* bytes);

// Reads the image's bytes under the collected portraits, merged into spans in
// file order, and lays the portraits over a copy of them in slot order, so
// that a later slot at the same offset wins as it does in place. False when
// the image cannot be read there.
bool build_patch_changes();

// How many portraits (counting each offset once) the patch changes.
int changed_portrait_count();

// A run of bytes the patch changes: the patched image's bytes from offset on.
struct PatchRun {
  std::uint32_t offset;
  const std::uint8_t* bytes;
  std::uint32_t length;
};

// The changed runs in file order: start with a zeroed cursor; each call gives
// the next maximal run of changed bytes, false after the last.
struct PatchCursor {
  int span;
  std::uint32_t at;  // within the span
};
bool next_changed_run(PatchCursor& cursor, PatchRun& run);

// The same for writing in place: each span in which any byte changes, whole
// (the portraits' ranges merged, as build_patch_changes made them).
bool next_changed_span(PatchCursor& cursor, PatchRun& run);
