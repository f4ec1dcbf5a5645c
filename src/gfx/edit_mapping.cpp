#include "gfx/edit_mapping.h"

#include <cstdint>
#include <cstring>

#include "gfx/colour_set.h"
#include "gfx/palette.h"
#include "gfx/palette_entries.h"
#include "gfx/tile_codec.h"
#include "workspace/little_endian.h"
#include "workspace/same_bytes.h"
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
  bool kept[palette_colour_count];  // the entry holds pixels the file left as they were
  std::uint16_t word[palette_colour_count];
  std::uint8_t entry[pixel_block_size];
};

void put(Placement& p, int i, int k, std::uint16_t word) {
  if (!p.taken[k]) {
    p.taken[k] = true;
    p.word[k] = word;
  }
  p.entry[i] = static_cast<std::uint8_t>(k);
}

// Every pixel at entry from goes to entry to, which takes from's colour when
// it is free; from is then free.
void move_entry(Placement& p, int from, int to) {
  const std::uint16_t word = p.word[from];
  p.taken[from] = false;
  p.kept[to] = p.kept[to] || p.kept[from];
  p.kept[from] = false;
  for (int i = 0; i < pixel_block_size; ++i) {
    if (p.entry[i] == from) put(p, i, to, word);
  }
}

int pixels_at(const Placement& p, int k) {
  int count = 0;
  for (const std::uint8_t e : p.entry) count += e == k ? 1 : 0;
  return count;
}

// The lowest taken entry above 0 holding word; -1 when none does.
int holding(const Placement& p, std::uint16_t word) {
  for (int k = 1; k < palette_colour_count; ++k) {
    if (p.taken[k] && p.word[k] == word) return k;
  }
  return -1;
}

// The entry above 0 for a changed pixel i: the lowest holding its colour, its
// own entry while free, the lowest free one, or one that a merge of two
// entries of one colour frees; -1 when there is none.
int place_pixel(const Comparison& c, Placement& p, int i) {
  const std::uint16_t word = file_word_at(c, i);
  const int from = today_entry(i);
  for (;;) {
    int k = holding(p, word);
    if (k < 0 && from != 0 && !p.taken[from]) k = from;
    if (k < 0) k = lowest_free_entry(p.taken, false);
    if (k >= 0) return k;
    int merged = 0, into = 0;
    if (!find_duplicate_entries(p.taken, p.word, 1, merged, into)) return -1;
    move_entry(p, merged, into);
  }
}

// Entry 0 for the one colour that found no entry above it (its pixels still
// no_entry), entry 0 being free: that colour, or the colour of an entry that
// only changed pixels hold, whichever has the fewest pixels (that colour on
// a tie, else the lower entry); the other takes the entry so left.
void give_entry_0(Placement& p, std::uint16_t left_word) {
  int fewest = pixels_at(p, no_entry), chosen = -1;
  for (int k = 1; k < palette_colour_count; ++k) {
    if (!p.taken[k] || p.kept[k]) continue;
    const int count = pixels_at(p, k);
    if (count < fewest) fewest = count, chosen = k;
  }
  int to = 0;
  if (chosen > 0) {
    move_entry(p, chosen, 0);
    to = chosen;
  }
  for (int i = 0; i < pixel_block_size; ++i) {
    if (p.entry[i] == no_entry) put(p, i, to, left_word);
  }
}

// Places the changed pixels around the kept ones (see place_edit); false when
// there is no room.
bool place_changes(const Comparison& c, Placement& p) {
  const std::uint16_t* today = workspace.current_portrait.words;
  // A recoloured entry keeps its place, or joins the lowest entry above 0
  // already holding its colour. Its own entry is free: no pixel of it is
  // unchanged, and a lower one took its own place or joined one already taken.
  for (int e = 1; e < palette_colour_count; ++e) {
    if (!recoloured(c, e) || c.colour[e] == today[e]) continue;
    int k = holding(p, c.colour[e]);
    if (k < 0) k = e;
    for (int i = 0; i < pixel_block_size; ++i) {
      if (today_entry(i) == e) put(p, i, k, c.colour[e]);
    }
  }
  // Entry 0 recoloured as a whole (the background in one new colour) stays
  // entry 0 while there is room.
  const bool background_recoloured = recoloured(c, 0) && c.colour[0] != today[0];
  if (background_recoloured) {
    for (int i = 0; i < pixel_block_size; ++i) {
      if (today_entry(i) == 0) put(p, i, 0, c.colour[0]);
    }
  }
  // Every other pixel, from the top row down, above entry 0; a colour that
  // finds no entry there is left over. Pixels of entry 0's colour join it.
  bool left_over = false;
  std::uint16_t left_word = 0;
  for (int y = 0; y < portrait_height; ++y) {
    for (int x = 0; x < portrait_width; ++x) {
      const int i = (portrait_height - 1 - y) * portrait_width + x;
      if (p.entry[i] != no_entry) continue;
      const std::uint16_t word = file_word_at(c, i);
      const int k = place_pixel(c, p, i);
      if (k >= 0) {
        put(p, i, k, word);
      } else if (p.taken[0] && p.word[0] == word) {
        put(p, i, 0, word);
      } else if (left_over && word != left_word) {
        return false;  // two colours for the one entry 0
      } else {
        left_over = true;
        left_word = word;
      }
    }
  }
  if (!left_over) return true;
  if (p.taken[0]) {
    // Unchanged pixels hold entry 0, or the recoloured background does,
    // which may rather join an entry of its colour.
    const int k = p.kept[0] ? -1 : holding(p, p.word[0]);
    if (k < 0) return false;
    move_entry(p, 0, k);
  }
  give_entry_0(p, left_word);
  return true;
}

// The notes on entry 0 of a placed edit.
void note_entry_0(const Comparison& c, const Placement& p, EntryZeroNotes& notes) {
  const CurrentPortrait& current = workspace.current_portrait;
  bool background_there = false;
  for (int i = 0; i < pixel_block_size; ++i) {
    if (p.entry[i] != 0) continue;
    if (today_entry(i) != 0) {
      ++notes.drawn_pixels;
    } else if (file_word_at(c, i) != current.words[0]) {
      background_there = true;
    }
  }
  // The whole background repainted (no pixel of entry 0 untouched), in more
  // than one colour.
  if (!c.shown[0] || c.one_colour[0] || p.kept[0]) return;
  clear_colour_set();
  for (int i = 0; i < pixel_block_size; ++i) {
    if (today_entry(i) == 0 && add_to_colour_set(file_word_at(c, i))) ++notes.background_colours;
  }
  notes.background_in_entry_0 = background_there;
}

}  // namespace

EditPlacement place_edit(EntryZeroNotes& notes) {
  notes = EntryZeroNotes{};
  CurrentPortrait& current = workspace.current_portrait;
  if (!current.loaded) return edit_not_placed;
  current.pixels_decoded = false;
  current.in_game_order = true;
  Comparison c{};
  start_comparison(c);
  if (holds_todays_palette(c)) return edit_not_placed;
  decode_tiles(current.bytes, current.pixels.bytes);  // today's pixels, only for a file that needs them
  current.pixels_decoded = true;
  finish_comparison(c);
  if (in_game_order(c)) return edit_not_placed;
  current.in_game_order = false;
  compare_entries(c);
  if (!is_edit(c)) return edit_not_placed;

  Placement p{};
  std::memset(p.entry, no_entry, sizeof p.entry);
  // Unchanged pixels keep their entries.
  for (int i = 0; i < pixel_block_size; ++i) {
    if (!unchanged(c, i)) continue;
    put(p, i, today_entry(i), current.words[today_entry(i)]);
    p.kept[today_entry(i)] = true;
  }
  if (!place_changes(c, p)) return edit_refused;
  note_entry_0(c, p, notes);  // before the PixelBlock takes the entries

  for (int k = 0; k < palette_colour_count; ++k) {
    std::uint8_t* entry = &workspace.bmp_palette.bytes[4 * k];
    snes_color_to_bmp_entry(p.taken[k] ? p.word[k] : current.words[k], entry);
    entry[3] = 0;
  }
  std::memcpy(workspace.pixel_block.bytes, p.entry, pixel_block_size);
  return edit_placed;
}

int drawn_pixels_at_entry_0() {
  CurrentPortrait& current = workspace.current_portrait;
  if (!current.pixels_decoded) {
    decode_tiles(current.bytes, current.pixels.bytes);
    current.pixels_decoded = true;
  }
  std::uint16_t word[palette_colour_count];
  for (int k = 0; k < palette_colour_count; ++k) word[k] = bmp_entry_to_snes_color(&workspace.bmp_palette.bytes[4 * k]);
  int drawn = 0, kept = 0;
  for (int i = 0; i < pixel_block_size; ++i) {
    const int now = workspace.pixel_block.bytes[i], before = current.pixels.bytes[i];
    drawn += now == 0 && before != 0 ? 1 : 0;
    kept += now == before || word[now] == current.words[before] ? 1 : 0;
  }
  return 2 * kept >= pixel_block_size ? drawn : 0;
}

bool keep_untouched_portrait() {
  const CurrentPortrait& current = workspace.current_portrait;
  if (!current.loaded || !same_bytes(current.bytes, workspace.tile_block.bytes, tile_block_size)) return false;
  for (int k = 0; k < palette_colour_count; ++k) {
    if (load_le16(&workspace.snes_palette.bytes[2 * k]) != current.words[k]) return false;
  }
  std::memcpy(workspace.snes_palette.bytes, current.bytes + tile_block_size, snes_palette_size);
  return true;
}
