#include "commands/portrait_compare.h"

#include "bitmap/portrait_file.h"
#include "commands/rom_portrait.h"
#include "gfx/palette.h"
#include "gfx/tile_codec.h"
#include "rom/rom_image.h"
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
  const std::uint8_t* palette = workspace.bmp_palette.bytes;
  const std::uint8_t* pixels = workspace.pixel_block.bytes;
  bool own_entries = true;
  for (int i = 0; i < pixel_block_size; ++i) {
    const std::uint8_t entry = pixels[i], own = current.pixels.bytes[i];
    if (bmp_entry_to_snes_color(&palette[4 * entry]) != current.words[own]) return false;
    own_entries = own_entries && entry == own;
  }
  if (!own_entries) return true;
  for (int e = 0; e < palette_colour_count; ++e) {
    if (bmp_entry_to_snes_color(&palette[4 * e]) != current.words[e]) return false;
  }
  return true;
}
