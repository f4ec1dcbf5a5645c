/*
 * Reads a portrait's raw bytes from the image into the workspace's CurrentPortrait and decodes
 * them, either into pixels and a BMP palette or into colour words.
 */
#include "commands/rom_portrait.h"

#include <cstring>

#include "gfx/palette.h"
#include "gfx/tile_codec.h"
#include "patch/patch_changes.h"
#include "rom/rom_image.h"
#include "workspace/little_endian.h"
#include "workspace/workspace.h"

void load_rom_portrait(std::uint32_t offset) {
  std::uint8_t* bytes = workspace.current_portrait.bytes;
  (void)rom_read_at(offset, bytes, portrait_data_size);  // one read: the caller made sure the bytes are there
  decode_tiles(bytes, workspace.pixel_block.bytes);
  // The palette follows the tiles, and snes_palette_to_bmp takes it from the workspace, so this
  // copy has to come first.
  std::memcpy(workspace.snes_palette.bytes, bytes + tile_block_size, snes_palette_size);
  snes_palette_to_bmp();
}

bool load_current_portrait(std::uint32_t offset) {
  CurrentPortrait& current = workspace.current_portrait;
  // Cleared before the read, so a failed read leaves no portrait marked as loaded.
  current.loaded = false;
  if (!rom_read_at(offset, current.bytes, portrait_data_size)) return false;
  lay_collected_portraits(offset, current.bytes);
  decode_current_portrait();
  return true;
}

void decode_current_portrait() {
  CurrentPortrait& current = workspace.current_portrait;
  for (int i = 0; i < palette_colour_count; ++i) {
    // Bit 15 is no part of the colour: 0xFFFF becomes 0x7FFF.
    current.words[i] = static_cast<std::uint16_t>(load_le16(&current.bytes[tile_block_size + 2 * i]) & 0x7FFF);
  }
  current.loaded = true;
}
