/*
 * Turns the pixel values in the workspace into indices 0 to 31 and fills the BMP palette to match.
 * map_portrait_colours lets place_edit try first; when that declines, it copies the table's first
 * 32 entries and finds a place for each higher value by colour. The taken and entry_of arrays hold
 * this plan, and the pixels are rewritten only when it is complete. Refusals count colours through
 * the workspace's shared colour set, which each count clears first.
 */
#include "gfx/colour_mapping.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

#include "cli/report.h"
#include "gfx/edit_mapping.h"
#include "gfx/palette.h"
#include "workspace/workspace.h"

namespace {

std::uint16_t colour_word(const std::uint8_t* entry) { return bmp_entry_to_snes_color(entry); }

std::uint8_t* palette_entry(int index) { return &workspace.bmp_palette.bytes[4 * index]; }

// The entry a value of 32 or more takes: the lowest one of its colour, or the
// lowest free one, which then gets its colour. -1 when none is left.
int entry_for(const std::uint8_t* colour, const bool taken[palette_colour_count]) {
  // Looks at free entries as well as taken ones, so the caller must mark the result as taken.
  // Comparing words ignores the low three bits of each channel: 248 and 255 both give 31 and
  // match.
  for (int i = 0; i < palette_colour_count; ++i) {
    if (colour_word(palette_entry(i)) == colour_word(colour)) return i;
  }
  // Entry 0 is handed out last because the console may not draw it.
  for (int step = 1; step <= palette_colour_count; ++step) {
    const int i = step % palette_colour_count;  // 1, 2, ..., 31, then 0
    if (taken[i]) continue;
    std::memcpy(palette_entry(i), colour, 4);
    return i;
  }
  return -1;
}

// Frees the lowest taken entry whose colour a lower entry has: its pixels,
// and every value sent to it, go to the lowest entry of that colour. False
// when no two taken entries share a colour.
bool merge_lowest_duplicate(bool taken[palette_colour_count], std::uint8_t entry_of[file_colour_table_entries]) {
  for (int entry = 1; entry < palette_colour_count; ++entry) {
    if (!taken[entry]) continue;
    // Needs no bound, as it stops at entry itself at the latest.
    int lowest = 0;
    while (colour_word(palette_entry(lowest)) != colour_word(palette_entry(entry))) ++lowest;
    if (lowest == entry) continue;
    for (int value = 0; value < file_colour_table_entries; ++value) {
      // With entries 3 and 9 alike, entry_of[9] becomes 3. The pixels themselves are not touched
      // here.
      if (entry_of[value] == entry) entry_of[value] = static_cast<std::uint8_t>(lowest);
    }
    taken[lowest] = true;
    taken[entry] = false;
    return true;
  }
  return false;
}

}  // namespace

// Two values of one colour word count once. The pixels must still hold the file's own values,
// because they index the file's table; call this before they are rewritten as palette entries.
int file_colours_shown() {
  bool used[file_colour_table_entries] = {};
  for (const std::uint8_t pixel : workspace.pixel_block.bytes) used[pixel] = true;
  clear_colour_set();
  int count = 0;
  for (int value = 0; value < file_colour_table_entries; ++value) {
    if (used[value] && add_to_colour_set(colour_word(&workspace.file_colours.bytes[4 * value]))) ++count;
  }
  return count;
}

void clear_colour_set() { std::memset(workspace.colour_set.seen, 0, sizeof workspace.colour_set.seen); }

bool add_to_colour_set(std::uint16_t word) {
  // One bit for each 15-bit word: the upper 12 bits pick the byte, the low 3 the bit. 0x7FFF is
  // bit 7 of byte 4095, and 0x8005 falls on the same bit as 0x0005.
  std::uint8_t& byte = workspace.colour_set.seen[(word & 0x7FFF) >> 3];
  const auto bit = static_cast<std::uint8_t>(1u << (word & 7));
  const bool added = (byte & bit) == 0;
  byte = static_cast<std::uint8_t>(byte | bit);
  return added;
}

bool refuse_too_many_colours(const char* path, int colours) {
  char message[128];
  // Formatted in two steps: the count goes in now, while the doubled percent sign leaves a %s in
  // the message for the path.
  std::snprintf(message, sizeof message,
                "ERROR: %%s has %d colours; a portrait holds 32: reduce it to 32 and save it again\n", colours);
  return refuse_bitmap(ex_dataerr, message, path);
}

std::uint8_t highest_pixel() {
  const std::uint8_t* pixels = workspace.pixel_block.bytes;
#if defined(__SSE2__) || defined(_M_X64)
  // Four running maxima of 16 bytes each, then the highest of their bytes.
  static_assert(pixel_block_size % 64 == 0);
  static_assert(alignof(PixelBlock) % 16 == 0);  // aligned loads
  const auto at = [pixels](int i) { return _mm_load_si128(reinterpret_cast<const __m128i*>(pixels + i)); };
  __m128i a = at(0), b = at(16), c = at(32), d = at(48);
  for (int i = 64; i < pixel_block_size; i += 64) {
    a = _mm_max_epu8(a, at(i));
    b = _mm_max_epu8(b, at(i + 16));
    c = _mm_max_epu8(c, at(i + 32));
    d = _mm_max_epu8(d, at(i + 48));
  }
  a = _mm_max_epu8(_mm_max_epu8(a, b), _mm_max_epu8(c, d));
  // Folds the upper half onto the lower, 8, 4, 2 and then 1 byte down, until byte 0 holds the
  // maximum of all 16.
  a = _mm_max_epu8(a, _mm_srli_si128(a, 8));
  a = _mm_max_epu8(a, _mm_srli_si128(a, 4));
  a = _mm_max_epu8(a, _mm_srli_si128(a, 2));
  a = _mm_max_epu8(a, _mm_srli_si128(a, 1));
  // The cast drops the other three bytes, which hold only partial maxima.
  return static_cast<std::uint8_t>(_mm_cvtsi128_si32(a));
#else
  std::uint8_t highest = 0;
  for (int i = 0; i < pixel_block_size; ++i) highest = std::max(highest, pixels[i]);
  return highest;
#endif
}

namespace {

void warn_colours_moved(const char* path) {
  warn_bitmap("WARNING: %s uses colour-table entries above 31; its colours were moved into entries 0 to 31\n", path);
}

void warn_entry_0(const char* path, int pixels) {
  char message[160];
  std::snprintf(message, sizeof message,
                "WARNING: %%s: entry 0, which the console may not draw, now holds a colour %d of its pixels use\n",
                pixels);
  warn_bitmap(message, path);
}

}  // namespace

bool map_portrait_colours(const char* path) {
  // Taken before place_edit can rewrite the pixels, so the warning further down still speaks of
  // the file's own values.
  const std::uint8_t highest = highest_pixel();
  // With a table of 40 entries, a highest value of 39 passes and 40 is refused.
  if (highest >= palette_colour_count && highest >= workspace.file_colours.entries) {
    return refuse_bitmap(ex_dataerr, "ERROR: %s has pixels beyond its colour table\n", path);
  }
  int entry_0_pixels = 0;
  switch (place_edit(path, entry_0_pixels)) {
    case edit_refused:
      // place_edit has already reported the refusal, so nothing is added here.
      return false;
    case edit_placed:
      if (highest >= palette_colour_count) warn_colours_moved(path);
      if (entry_0_pixels > 0) warn_entry_0(path, entry_0_pixels);
      return true;
    case edit_not_placed:
      break;
  }

  // By the colour table: entries 0 to 31 as they are, values above by colour.
  std::memcpy(workspace.bmp_palette.bytes, workspace.file_colours.bytes, bmp_palette_size);
  std::uint8_t* pixels = workspace.pixel_block.bytes;
  if (highest < palette_colour_count) return true;  // the usual case: nothing to move

  bool used[file_colour_table_entries] = {};
  for (int i = 0; i < pixel_block_size; ++i) used[pixels[i]] = true;

  bool taken[palette_colour_count];
  // Copies just the first 32 flags: an entry starts as taken when pixels already use its index.
  std::memcpy(taken, used, sizeof taken);
  std::uint8_t entry_of[file_colour_table_entries];
  for (int value = 0; value < file_colour_table_entries; ++value) {
    // Low values map to themselves unless a merge redirects them. The 0 for higher values is a
    // filler, replaced below for each value that pixels use.
    entry_of[value] = static_cast<std::uint8_t>(value < palette_colour_count ? value : 0);
  }
  bool moved = false;
  for (int value = palette_colour_count; value < file_colour_table_entries; ++value) {
    if (!used[value]) continue;
    const std::uint8_t* colour = &workspace.file_colours.bytes[4 * value];
    int entry = entry_for(colour, taken);
    // A negative entry means all 32 are taken and none has this colour. A merge then frees exactly
    // one, which the next entry_for finds; with 32 different colours taken there is nothing to
    // merge, and a 33rd is refused.
    while (entry < 0) {
      if (!merge_lowest_duplicate(taken, entry_of)) return refuse_too_many_colours(path, file_colours_shown());
      entry = entry_for(colour, taken);
    }
    taken[entry] = true;
    entry_of[value] = static_cast<std::uint8_t>(entry);
    moved = true;
  }
  if (!moved) return true;
  // A single pass through the finished table, so a pixel moved from 40 to 9 is not then mistaken
  // for one that held 9 in the file.
  for (int i = 0; i < pixel_block_size; ++i) pixels[i] = entry_of[pixels[i]];
  warn_colours_moved(path);
  return true;
}
