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
  char message[128];
  std::snprintf(message, sizeof message,
                "ERROR: %%s has %d colours; a portrait holds 32: reduce it to 32 and save it again, or let "
                "tvn /fit PICTURE NN choose them\n",
                colours);
  return refuse_bitmap(ex_dataerr, message, path);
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
  const std::uint8_t highest = highest_pixel();
  if (highest >= palette_colour_count && highest >= workspace.file_colours.entries) {
    return refuse_bitmap(ex_dataerr, "ERROR: %s has pixels beyond its colour table\n", path);
  }
  int entry_0_pixels = 0;
  switch (place_edit(entry_0_pixels)) {
    case edit_refused:
      return refuse_too_many_colours(path, file_colours_shown());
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
  std::memcpy(taken, used, sizeof taken);
  std::uint16_t word[palette_colour_count];
  for (int i = 0; i < palette_colour_count; ++i) word[i] = colour_word(palette_entry(i));
  std::uint8_t entry_of[file_colour_table_entries];
  for (int value = 0; value < file_colour_table_entries; ++value) {
    entry_of[value] = static_cast<std::uint8_t>(value < palette_colour_count ? value : 0);
  }
  bool moved = false;
  for (int value = palette_colour_count; value < file_colour_table_entries; ++value) {
    if (!used[value]) continue;
    const std::uint8_t* colour = &workspace.file_colours.bytes[4 * value];
    int entry = entry_of_colour(word, colour_word(colour));
    // Else the lowest free entry; with none, two entries of one colour
    // merged (above entry 0 first) to free one.
    while (entry < 0 && (entry = lowest_free_entry(taken, true)) < 0) {
      int from = 0, into = 0;
      if (!find_duplicate_entries(taken, word, 1, from, into) && !find_duplicate_entries(taken, word, 0, from, into)) {
        return refuse_too_many_colours(path, file_colours_shown());
      }
      for (int v = 0; v < file_colour_table_entries; ++v) {
        if (entry_of[v] == from) entry_of[v] = static_cast<std::uint8_t>(into);
      }
      taken[from] = false;
    }
    if (word[entry] != colour_word(colour)) {
      std::memcpy(palette_entry(entry), colour, 4);
      word[entry] = colour_word(colour);
    }
    taken[entry] = true;
    entry_of[value] = static_cast<std::uint8_t>(entry);
    moved = true;
  }
  if (!moved) return true;
  for (int i = 0; i < pixel_block_size; ++i) pixels[i] = entry_of[pixels[i]];
  warn_colours_moved(path);
  return true;
}
