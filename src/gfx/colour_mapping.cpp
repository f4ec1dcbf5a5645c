/*
 * Brings the pixels and colour table in the workspace down to 32 palette entries.
 * map_portrait_colours first lets place_edit try the file as an edit of the current portrait;
 * failing that, it copies the first 32 table entries and renumbers the pixel values above them.
 * finish_portrait_colours must run after the insert has encoded the result, because it compares
 * the encoded bytes with the stored ones. Refusals come back as false in a dry run, so callers
 * have to pass that result on.
 */
#include "gfx/colour_mapping.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "cli/report.h"
#include "gfx/colour_set.h"
#include "gfx/edit_mapping.h"
#include "gfx/palette.h"
#include "gfx/palette_entries.h"
#include "workspace/workspace.h"

namespace {

std::uint16_t colour_word(const std::uint8_t* entry) { return bmp_entry_to_snes_color(entry); }

std::uint8_t* palette_entry(int index) { return &workspace.bmp_palette.bytes[4 * index]; }

// The lowest entry of the colour word, taken or not; -1 when none holds it.
int entry_of_colour(const std::uint16_t word[palette_colour_count], std::uint16_t colour) {
  for (int i = 0; i < palette_colour_count; ++i) {
    if (word[i] == colour) return i;
  }
  return -1;
}

}  // namespace

// Counts distinct game colour words, not table entries: two used entries that convert to the same
// word count once. Overwrites the shared colour set in the workspace.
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

bool refuse_too_many_colours(const char* path, int colours) {
  // The message is formatted twice: %%s comes out of snprintf as %s, which is left for
  // refuse_bitmap to fill with path.
  char message[192];
  std::snprintf(message, sizeof message,
                "ERROR: %%s has %d colours; a portrait holds 32: reduce it to 32 and save it again, or let "
                "tvn /fit PICTURE NN choose them\n",
                colours);
  return refuse_bitmap(ex_dataerr, message, path);
}

namespace {

// A file whose colours find no room: more than 32 of them, or 32 with entry
// 0's colour also drawn elsewhere, where no untouched pixel may join it.
bool refuse_no_room(const char* path) {
  // Mapping by the table fails only with 32 different colours placed and one more to place, so it
  // counts at least 33 here. A count of 32 or fewer comes from a refused edit.
  const int colours = file_colours_shown();
  if (colours > palette_colour_count) return refuse_too_many_colours(path, colours);
  return refuse_bitmap(ex_dataerr,
                       "ERROR: %s needs 33 entries: entry 0, which the console may not draw, holds a colour its drawn "
                       "pixels show too; give those pixels another colour, or free an entry\n",
                       path);
}

void warn_colours_moved(const char* path) {
  warn_bitmap("WARNING: %s uses colour-table entries above 31; its colours were moved into entries 0 to 31\n", path);
}

void warn_entry_0(const char* path, int pixels) {
  char message[160];
  std::snprintf(message, sizeof message,
                "WARNING: %%s: entry 0, which the console may not draw, now holds %d pixel%s of other entries\n", pixels,
                pixels == 1 ? "" : "s");
  warn_bitmap(message, path);
}

void warn_background(const char* path, const EntryZeroNotes& notes) {
  char message[224];
  std::snprintf(message, sizeof message,
                "WARNING: %%s: the pixels of entry 0, which the console may not draw, now show %d colours; "
                "the new ones are drawn%s\n",
                notes.background_colours,
                notes.background_in_entry_0 ? " but one, which takes entry 0 as the colour with the fewest pixels"
                                            : ", none of them in entry 0");
  warn_bitmap(message, path);
}

}  // namespace

bool map_portrait_colours(const char* path) {
  // Taken before place_edit, which rewrites the pixels to entries below 32 when it places an edit;
  // the warning about moved colours needs the file's own values.
  const std::uint8_t highest = highest_pixel();
  // With 40 table entries, a highest pixel of 40 is refused and 39 passes. Values below 32 pass
  // even when the table is shorter.
  if (highest >= palette_colour_count && highest >= workspace.file_colours.entries) {
    return refuse_bitmap(ex_dataerr, "ERROR: %s has pixels beyond its colour table\n", path);
  }
  EntryZeroNotes notes;
  // A placed edit has already filled both the palette and the pixels, so that case returns at
  // once. When the edit is not placed, both are still untouched and the mapping below starts from
  // the file's own data.
  switch (place_edit(notes)) {
    case edit_refused:
      return refuse_no_room(path);
    case edit_placed:
      if (highest >= palette_colour_count) warn_colours_moved(path);
      if (notes.background_colours > 0) warn_background(path, notes);
      if (notes.drawn_pixels > 0) warn_entry_0(path, notes.drawn_pixels);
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

  // Only the first 32 flags are copied: an entry counts as taken when a pixel already uses it by
  // number.
  bool taken[palette_colour_count];
  std::memcpy(taken, used, sizeof taken);
  std::uint16_t word[palette_colour_count];
  for (int i = 0; i < palette_colour_count; ++i) word[i] = colour_word(palette_entry(i));
  std::uint8_t entry_of[file_colour_table_entries];
  for (int value = 0; value < file_colour_table_entries; ++value) {
    // Values from 32 up hold 0 only until they are placed. A merge cannot mistake that 0 for a
    // real entry, since the entry it frees is the higher of two and so never 0.
    entry_of[value] = static_cast<std::uint8_t>(value < palette_colour_count ? value : 0);
  }
  bool moved = false;
  for (int value = palette_colour_count; value < file_colour_table_entries; ++value) {
    if (!used[value]) continue;
    const std::uint8_t* colour = &workspace.file_colours.bytes[4 * value];
    // This may find an entry that no pixel uses yet; it is marked as taken further down.
    int entry = entry_of_colour(word, colour_word(colour));
    // Else the lowest free entry; with none, two entries of one colour
    // merged (above entry 0 first) to free one.
    while (entry < 0 && (entry = lowest_free_entry(taken, true)) < 0) {
      int from = 0, into = 0;
      if (!find_duplicate_entries(taken, word, 1, from, into) && !find_duplicate_entries(taken, word, 0, from, into)) {
        return refuse_no_room(path);
      }
      // All 256 values are checked, because an earlier value above 31 may already have been sent
      // to the entry being freed. If 35 went to entry 9 and 9 merges into 4, then 35 must follow
      // to 4.
      for (int v = 0; v < file_colour_table_entries; ++v) {
        if (entry_of[v] == from) entry_of[v] = static_cast<std::uint8_t>(into);
      }
      taken[from] = false;
    }
    // True only for an entry taken as free with another colour in it. Updating word as well lets a
    // later value of the same colour find this entry instead of using up another.
    if (word[entry] != colour_word(colour)) {
      std::memcpy(palette_entry(entry), colour, 4);
      word[entry] = colour_word(colour);
    }
    taken[entry] = true;
    entry_of[value] = static_cast<std::uint8_t>(entry);
    moved = true;
  }
  if (!moved) return true;
  int drawn_at_0 = 0;  // pixels of other values that end at entry 0
  for (int i = 0; i < pixel_block_size; ++i) {
    // Counted before the pixel is overwritten, as the test needs its old value: a 40 sent to entry
    // 0 counts, a pixel that was 0 already does not.
    drawn_at_0 += pixels[i] != 0 && entry_of[pixels[i]] == 0 ? 1 : 0;
    pixels[i] = entry_of[pixels[i]];
  }
  warn_colours_moved(path);
  // A file in the game's order is counted against today's pixels, once encoded.
  const bool counted_later = workspace.current_portrait.loaded && workspace.current_portrait.in_game_order;
  // Without the second test, a file in the game's order could be warned about twice, here and in
  // finish_portrait_colours.
  if (drawn_at_0 > 0 && !counted_later) warn_entry_0(path, drawn_at_0);
  return true;
}

void finish_portrait_colours(const char* path) {
  const CurrentPortrait& current = workspace.current_portrait;
  // The order of the tests matters: keep_untouched_portrait also puts the stored palette bytes
  // back, so it has to run for a loaded portrait whether or not the file is in the game's order.
  if (!current.loaded || keep_untouched_portrait() || !current.in_game_order) return;
  // Gives 0 when fewer than half of the pixels match today's portrait, so a wholly new picture
  // brings no warning.
  const int drawn = drawn_pixels_at_entry_0();
  if (drawn > 0) warn_entry_0(path, drawn);
}
