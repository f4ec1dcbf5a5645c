#include "gfx/edit_mapping.h"

#include <cstdint>
#include <cstring>

#include "gfx/palette.h"
#include "gfx/palette_entries.h"
#include "gfx/tile_codec.h"
#include "workspace/workspace.h"

namespace {

constexpr std::uint8_t no_entry = 0xFF;

// The file's pixels against today's portrait: each value's game colour, and
// what the file shows in the pixels of each of today's entries.
struct Comparison {
  std::uint16_t word_of[file_colour_table_entries];  // each pixel value's game colour
  bool shown[palette_colour_count];       // the entry has pixels today
  bool one_colour[palette_colour_count];  // and the file shows one colour in all of them
  std::uint16_t colour[palette_colour_count];
};

// The game colour the file gives pixel i, and the entry the portrait has there.
std::uint16_t file_word_at(const Comparison& c, int i) { return c.word_of[workspace.pixel_block.bytes[i]]; }
int today_entry(int i) { return workspace.current_portrait.pixels.bytes[i]; }
bool unchanged(const Comparison& c, int i) {
  return file_word_at(c, i) == workspace.current_portrait.words[today_entry(i)];
}

// Each value's colour from first to last (of 256).
void convert_values(Comparison& c, int first, int last) {
  for (int v = first; v < last; ++v) c.word_of[v] = bmp_entry_to_snes_color(&workspace.file_colours.bytes[4 * v]);
}

// The first 32 values' colours: all that the dump's own files need.
void start_comparison(Comparison& c) { convert_values(c, 0, palette_colour_count); }

// The rest, for a file compared pixel by pixel.
void finish_comparison(Comparison& c) {
  convert_values(c, palette_colour_count, file_colour_table_entries);
  for (const std::uint8_t e : workspace.current_portrait.pixels.bytes) c.shown[e] = true;
}

// Indexed, with the table's first 32 entries today's palette: the dump's own
// files, told without looking at a pixel.
bool holds_todays_palette(const Comparison& c) {
  if (workspace.file_colours.by_colour) return false;
  const std::uint16_t* today = workspace.current_portrait.words;
  for (int v = 0; v < palette_colour_count; ++v) {
    if (c.word_of[v] != today[v]) return false;
  }
  return true;
}

// Indexed, and every entry below 32 that pixels use holds today's colour of
// that entry or a colour no pixel of today's portrait shows.
bool in_game_order(const Comparison& c) {
  if (workspace.file_colours.by_colour) return false;
  const std::uint16_t* today = workspace.current_portrait.words;
  bool used[palette_colour_count] = {};
  for (const std::uint8_t value : workspace.pixel_block.bytes) {
    if (value < palette_colour_count) used[value] = true;
  }
  for (int v = 0; v < palette_colour_count; ++v) {
    if (!used[v] || c.word_of[v] == today[v]) continue;
    for (int e = 0; e < palette_colour_count; ++e) {
      if (c.shown[e] && today[e] == c.word_of[v]) return false;
    }
  }
  return true;
}

void compare_entries(Comparison& c) {
  bool seen[palette_colour_count] = {};
  for (int i = 0; i < pixel_block_size; ++i) {
    const int e = today_entry(i);
    const std::uint16_t word = file_word_at(c, i);
    if (!seen[e]) {
      seen[e] = c.one_colour[e] = true;
      c.colour[e] = word;
    } else if (c.colour[e] != word) {
      c.one_colour[e] = false;
    }
  }
}

bool recoloured(const Comparison& c, int e) { return c.shown[e] && c.one_colour[e]; }

bool is_edit(const Comparison& c) {
  int kept = 0;
  for (int i = 0; i < pixel_block_size; ++i) {
    if (recoloured(c, today_entry(i)) || unchanged(c, i)) ++kept;
  }
  return 2 * kept >= pixel_block_size;
}

// The palette being built: which entries pixels have taken, with what colour,
// and each pixel's entry (no_entry until placed).
struct Placement {
  bool taken[palette_colour_count];
  std::uint16_t word[palette_colour_count];
  std::uint8_t entry[pixel_block_size];
  bool zero_opened;  // a pixel not at entry 0 today is there now
};

void put(Placement& p, int i, int k, std::uint16_t word) {
  if (!p.taken[k]) {
    p.taken[k] = true;
    p.word[k] = word;
  }
  p.entry[i] = static_cast<std::uint8_t>(k);
  if (k == 0 && today_entry(i) != 0) p.zero_opened = true;
}

// The lowest taken entry holding word that a pixel at entry from today may
// join: entry 0 only for a pixel at entry 0 today, or once it holds others.
int holding(const Placement& p, std::uint16_t word, int from, bool entry_0_open) {
  for (int k = 0; k < palette_colour_count; ++k) {
    if (k == 0 && from != 0 && !p.zero_opened && !entry_0_open) continue;
    if (p.taken[k] && p.word[k] == word) return k;
  }
  return -1;
}

// Frees the lowest taken entry above lowest_target whose colour a lower taken
// entry (lowest_target or above) has: its pixels go to the lowest such entry.
bool merge_duplicate(Placement& p, int lowest_target) {
  int from = 0, into = 0;
  if (!find_duplicate_entries(p.taken, p.word, lowest_target, from, into)) return false;
  for (int i = 0; i < pixel_block_size; ++i) {
    if (p.entry[i] == from) put(p, i, into, p.word[into]);
  }
  p.taken[from] = false;
  return true;
}

// The entry for a changed pixel i; -1 when the file has too many colours.
int place_pixel(const Comparison& c, Placement& p, int i) {
  const std::uint16_t word = file_word_at(c, i);
  const int from = today_entry(i);
  for (;;) {
    int k = holding(p, word, from, false);
    if (k < 0 && !p.taken[from]) k = from;
    if (k < 0) k = lowest_free_entry(p.taken, true);
    if (k >= 0) return k;
    if (merge_duplicate(p, 1)) continue;
    k = holding(p, word, from, true);  // entry 0 holds it: rather that than a refusal
    if (k >= 0) return k;
    if (!merge_duplicate(p, 0)) return -1;
  }
}

}  // namespace

EditPlacement place_edit(int& entry_0_pixels) {
  entry_0_pixels = 0;
  CurrentPortrait& current = workspace.current_portrait;
  if (!current.loaded) return edit_not_placed;
  Comparison c{};
  start_comparison(c);
  if (holds_todays_palette(c)) return edit_not_placed;
  decode_tiles(current.bytes, current.pixels.bytes);  // today's pixels, only for a file that needs them
  finish_comparison(c);
  if (in_game_order(c)) return edit_not_placed;
  compare_entries(c);
  if (!is_edit(c)) return edit_not_placed;

  Placement p;
  std::memset(&p, 0, sizeof p);
  std::memset(p.entry, no_entry, sizeof p.entry);
  // Unchanged pixels keep their entries.
  for (int i = 0; i < pixel_block_size; ++i) {
    if (unchanged(c, i)) put(p, i, today_entry(i), current.words[today_entry(i)]);
  }
  // A recoloured entry keeps its place, or joins the lowest entry already
  // holding its colour; a recoloured entry 0 (the whole background, say)
  // stays entry 0. Its own entry is free: no pixel of it is unchanged, and a
  // lower one took its own place or joined one already taken.
  for (int e = 0; e < palette_colour_count; ++e) {
    if (!recoloured(c, e) || c.colour[e] == current.words[e]) continue;
    int k = e == 0 ? 0 : holding(p, c.colour[e], e, false);
    if (k < 0) k = e;
    for (int i = 0; i < pixel_block_size; ++i) {
      if (today_entry(i) == e) put(p, i, k, c.colour[e]);
    }
  }
  // Every other pixel, from the top row down.
  for (int y = 0; y < portrait_height; ++y) {
    for (int x = 0; x < portrait_width; ++x) {
      const int i = (portrait_height - 1 - y) * portrait_width + x;
      if (p.entry[i] != no_entry) continue;
      const int k = place_pixel(c, p, i);
      if (k < 0) return edit_refused;
      put(p, i, k, file_word_at(c, i));
    }
  }

  for (int k = 0; k < palette_colour_count; ++k) {
    std::uint8_t* entry = &workspace.bmp_palette.bytes[4 * k];
    snes_color_to_bmp_entry(p.taken[k] ? p.word[k] : current.words[k], entry);
    entry[3] = 0;
  }
  std::memcpy(workspace.pixel_block.bytes, p.entry, pixel_block_size);
  if (p.zero_opened) {
    for (const std::uint8_t e : p.entry) entry_0_pixels += e == 0 ? 1 : 0;
  }
  return edit_placed;
}
