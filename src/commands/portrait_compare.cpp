/*
 * Compares portraits by the game colour each pixel shows, not by entry number, so a file with its
 * palette in another order can still match. A file being read lands in the workspace's one
 * PixelBlock and BmpPalette, while the image's side waits in the CurrentPortrait. Comparing two
 * files therefore means copying the first one's pixels and colours out before the second is read.
 */
#include "commands/portrait_compare.h"

#include <cstring>

#include "bitmap/portrait_file.h"
#include "cli/console.h"
#include "commands/portrait_files.h"
#include "commands/rom_portrait.h"
#include "gfx/palette.h"
#include "gfx/tile_codec.h"
#include "rom/rom_image.h"
#include "workspace/same_bytes.h"
#include "workspace/workspace.h"

FileComparison compare_file_with_image(const char* path, std::uint32_t offset) {
  if (platform_examine_path(path, nullptr) != path_regular) return file_absent;
  CurrentPortrait& current = workspace.current_portrait;
  // The buffer is about to take the image's raw bytes, so it no longer counts as the loaded
  // portrait, even if the read fails.
  current.loaded = false;
  if (!rom_read_at(offset, current.bytes, portrait_data_size)) return file_differs;
  // Needed for the colour words, which file_shows_current_portrait reads but does not work out;
  // the pixels it decodes itself.
  decode_current_portrait();
  workspace.quiet_read = true;
  const bool read = read_portrait_file(path);
  workspace.quiet_read = false;
  return read && file_shows_current_portrait() ? file_same : file_differs;
}

namespace {

// The game colour of each of the BmpPalette's entries, worked out once.
void entry_colours(std::uint16_t* words) {
  for (int e = 0; e < palette_colour_count; ++e) words[e] = bmp_entry_to_snes_color(&workspace.bmp_palette.bytes[4 * e]);
}

}  // namespace

// Once the other file is read, the PixelBlock and BmpPalette are not put back, so a caller must be
// done with the first picture: the insert encodes it before this check.
bool other_format_differs(int slot) {
  char other_path[sizeof workspace.portrait_name_buffer];
  (void)other_format_file_name(slot, other_path);
  if (platform_examine_path(other_path, nullptr) != path_regular) return false;
  std::uint8_t pixels[pixel_block_size];  // the picture read (or written) first: its entries and their colours
  std::memcpy(pixels, workspace.pixel_block.bytes, pixel_block_size);
  std::uint16_t words[palette_colour_count];
  entry_colours(words);
  const PortraitFormat chosen = workspace.portrait_format;
  // Switched only for this read and restored before any return; the other file's name was built
  // earlier, while the chosen format still stood.
  workspace.portrait_format = chosen == portrait_png ? portrait_bmp : portrait_png;
  workspace.quiet_read = true;
  const bool read = read_portrait_file(other_path);
  workspace.quiet_read = false;
  workspace.portrait_format = chosen;
  if (!read) return false;
  std::uint16_t other_words[palette_colour_count];
  entry_colours(other_words);
  const std::uint8_t* other_pixels = workspace.pixel_block.bytes;
  // The same entries holding the same colours: the same picture, no pixel to look at.
  if (same_bytes(pixels, other_pixels, pixel_block_size) && same_bytes(words, other_words, sizeof words)) return false;
  for (int i = 0; i < pixel_block_size; ++i) {  // each pixel's game colour
    // Entry 3 here and entry 7 there agree when both hold the same colour word.
    if (words[pixels[i]] != other_words[other_pixels[i]]) return true;
  }
  return false;
}

bool file_shows_current_portrait() {
  CurrentPortrait& current = workspace.current_portrait;
  decode_tiles(current.bytes, current.pixels.bytes);
  std::uint16_t file_words[palette_colour_count];
  entry_colours(file_words);
  const std::uint8_t* pixels = workspace.pixel_block.bytes;
  if (same_bytes(pixels, current.pixels.bytes, pixel_block_size)) {  // every pixel has the portrait's own entry
    for (int e = 0; e < palette_colour_count; ++e) {
      // Checks unused entries too: a file that recolours an entry no pixel shows counts as an
      // edit.
      if (file_words[e] != current.words[e]) return false;
    }
    return true;
  }
  for (int i = 0; i < pixel_block_size; ++i) {
    // With differing entry numbers, unused entries have no counterpart to compare, so only the
    // visible colours decide.
    if (file_words[pixels[i]] != current.words[current.pixels.bytes[i]]) return false;
  }
  return true;
}

bool note_other_format_file(int slot, const char* path, const char* before) {
  if (!other_format_differs(slot)) return false;
  char other[sizeof workspace.portrait_name_buffer];
  // `before` is printed only along with the note, so a progress text stays unbroken when there is
  // nothing to say.
  console_print("%sNOTE: %s is left beside %s and shows another portrait: remove one of them, or /insert and /check "
                "refuse slot 0x%02X\n",
                before, other_format_file_name(slot, other), path, static_cast<unsigned>(slot));
  return true;
}
