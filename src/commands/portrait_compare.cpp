#include "commands/portrait_compare.h"

#include "bitmap/portrait_file.h"
#include "commands/rom_portrait.h"
#include "gfx/palette.h"
#include "gfx/tile_codec.h"
#include "rom/rom_image.h"
#include "workspace/same_bytes.h"
#include "workspace/workspace.h"

FileComparison compare_file_with_image(const char* path, std::uint32_t offset) {
  if (platform_examine_path(path, nullptr) != path_regular) return file_absent;
  CurrentPortrait& current = workspace.current_portrait;
  current.loaded = false;
  if (!rom_read_at(offset, current.bytes, portrait_data_size)) return file_differs;
  decode_current_portrait();
  workspace.quiet_read = true;
  const bool read = read_portrait_file(path);
  workspace.quiet_read = false;
  return read && file_shows_current_portrait() ? file_same : file_differs;
}

bool file_shows_current_portrait() {
  CurrentPortrait& current = workspace.current_portrait;
  decode_tiles(current.bytes, current.pixels.bytes);
  std::uint16_t file_words[palette_colour_count];  // each entry's game colour, worked out once
  for (int e = 0; e < palette_colour_count; ++e) file_words[e] = bmp_entry_to_snes_color(&workspace.bmp_palette.bytes[4 * e]);
  const std::uint8_t* pixels = workspace.pixel_block.bytes;
  if (same_bytes(pixels, current.pixels.bytes, pixel_block_size)) {  // every pixel has the portrait's own entry
    for (int e = 0; e < palette_colour_count; ++e) {
      if (file_words[e] != current.words[e]) return false;
    }
    return true;
  }
  for (int i = 0; i < pixel_block_size; ++i) {
    if (file_words[pixels[i]] != current.words[current.pixels.bytes[i]]) return false;
  }
  return true;
}
