#include "commands/rom_portrait.h"

#include <cstring>

#include "gfx/palette.h"
#include "gfx/tile_codec.h"
#include "rom/rom_image.h"
#include "workspace/workspace.h"

void load_rom_portrait(std::uint32_t offset) {
  std::uint8_t* bytes = workspace.current_portrait.bytes;
  (void)rom_read_at(offset, bytes, portrait_data_size);  // one read: the caller made sure the bytes are there
  std::memcpy(workspace.tile_block.bytes, bytes, tile_block_size);
  std::memcpy(workspace.snes_palette.bytes, bytes + tile_block_size, snes_palette_size);
  decode_portrait();
  snes_palette_to_bmp();
}
