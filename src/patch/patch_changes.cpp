/*
 * Encoded portraits gather in the workspace, and building turns them into merged spans over two
 * parallel buffers, source as read from the image and target with the portraits on top. The count
 * and the two cursor walks only compare those buffers, so they need a successful
 * build_patch_changes after the last collected portrait. Laying portraits over a read needs just
 * the collected list and works between collects.
 */
#include "patch/patch_changes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "rom/rom_image.h"
#include "workspace/same_bytes.h"
#include "workspace/workspace.h"

void start_patch_changes() {
  workspace.patch.portraits = 0;
  workspace.patch.spans = 0;
}

void collect_patch_portrait(std::uint32_t offset) {
  PatchChanges& patch = workspace.patch;
  const int i = patch.portraits++;
  patch.offset[i] = offset;
  std::memcpy(patch.portrait[i], workspace.tile_block.bytes, tile_block_size);
  std::memcpy(patch.portrait[i] + tile_block_size, workspace.snes_palette.bytes, snes_palette_size);
}

void lay_collected_portraits(std::uint32_t offset, std::uint8_t* bytes) {
  const PatchChanges& patch = workspace.patch;
  const std::uint32_t end = offset + portrait_data_size;
  for (int i = 0; i < patch.portraits; ++i) {
    const std::uint32_t from = std::max(offset, patch.offset[i]);
    const std::uint32_t to = std::min(end, patch.offset[i] + static_cast<std::uint32_t>(portrait_data_size));
    // No overlap. Otherwise, for offset 1000 and a portrait at 2000, the portrait's first 744
    // bytes go to bytes + 1000.
    if (from >= to) continue;
    std::memcpy(bytes + (from - offset), patch.portrait[i] + (from - patch.offset[i]), to - from);
  }
}

bool build_patch_changes() {
  PatchChanges& patch = workspace.patch;
  // Spans: the portraits' ranges in file order, overlapping ones merged.
  std::uint32_t starts[player_slot_count];
  std::copy(patch.offset, patch.offset + patch.portraits, starts);
  std::sort(starts, starts + patch.portraits);
  patch.spans = 0;
  std::uint32_t used = 0;  // bytes of source[] and target[] taken by earlier spans
  for (int i = 0; i < patch.portraits; ++i) {
    const std::uint32_t start = starts[i], end = start + portrait_data_size;
    if (patch.spans > 0) {
      const int last = patch.spans - 1;
      const std::uint32_t last_end = patch.span_offset[last] + patch.span_length[last];
      // Ranges that merely touch are joined too, so no changed run is split across two spans.
      // Starts 1000 and 2000 give one span of 2744 bytes; a repeated start grows it by 0.
      if (start <= last_end) {
        const std::uint32_t grown = std::max(last_end, end) - last_end;
        patch.span_length[last] += grown;
        // Only the newest span grows, and its bytes end at used, so the spans stay packed without
        // moving an earlier base.
        used += grown;
        continue;
      }
    }
    patch.span_offset[patch.spans] = start;
    patch.span_length[patch.spans] = portrait_data_size;
    patch.span_base[patch.spans] = used;
    used += portrait_data_size;
    ++patch.spans;
  }
  for (int s = 0; s < patch.spans; ++s) {
    std::uint8_t* source = patch.source + patch.span_base[s];
    // On failure the spans are already set but the buffers are incomplete, so the walks must not
    // be used.
    if (!rom_read_at(patch.span_offset[s], source, patch.span_length[s])) return false;
    std::memcpy(patch.target + patch.span_base[s], source, patch.span_length[s]);
  }
  // The portraits over them, in slot order.
  for (int i = 0; i < patch.portraits; ++i) {
    // Spans ascend and cover every portrait whole, so the first one ending past the offset holds
    // it and the search needs no bound.
    int s = 0;
    while (patch.offset[i] >= patch.span_offset[s] + patch.span_length[s]) ++s;
    std::memcpy(patch.target + patch.span_base[s] + (patch.offset[i] - patch.span_offset[s]), patch.portrait[i],
                portrait_data_size);
  }
  return true;
}

int changed_portrait_count() {
  const PatchChanges& patch = workspace.patch;
  int count = 0;
  for (int i = 0; i < patch.portraits; ++i) {
    if (std::find(patch.offset, patch.offset + i, patch.offset[i]) != patch.offset + i) continue;  // counted
    int s = 0;
    while (patch.offset[i] >= patch.span_offset[s] + patch.span_length[s]) ++s;
    const std::uint32_t at = patch.span_base[s] + (patch.offset[i] - patch.span_offset[s]);
    // Compares the final bytes, so what a later overlapping portrait wrote here counts as well.
    if (!same_bytes(patch.source + at, patch.target + at, portrait_data_size)) ++count;
  }
  return count;
}

bool next_changed_run(PatchCursor& cursor, PatchRun& run) {
  const PatchChanges& patch = workspace.patch;
  for (; cursor.span < patch.spans; ++cursor.span, cursor.at = 0) {
    const std::uint32_t length = patch.span_length[cursor.span];
    const std::uint8_t* source = patch.source + patch.span_base[cursor.span];
    const std::uint8_t* target = patch.target + patch.span_base[cursor.span];
    while (cursor.at < length && source[cursor.at] == target[cursor.at]) ++cursor.at;
    // The rest of this span is unchanged; the loop's step moves to the next span and restarts at
    // its first byte.
    if (cursor.at == length) continue;
    const std::uint32_t start = cursor.at;
    while (cursor.at < length && source[cursor.at] != target[cursor.at]) ++cursor.at;
    // The bytes point into the target buffer, so a run holds only until the next build.
    run = {patch.span_offset[cursor.span] + start, target + start, cursor.at - start};
    return true;
  }
  return false;
}

bool next_changed_span(PatchCursor& cursor, PatchRun& run) {
  const PatchChanges& patch = workspace.patch;
  while (cursor.span < patch.spans) {
    // Stepping on before the comparison lets the next call resume after this span, whether or not
    // it is returned.
    const int s = cursor.span++;
    const std::uint8_t* target = patch.target + patch.span_base[s];
    if (same_bytes(patch.source + patch.span_base[s], target, patch.span_length[s])) continue;
    run = {patch.span_offset[s], target, patch.span_length[s]};
    return true;
  }
  return false;
}
