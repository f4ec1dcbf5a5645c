#include "commands/rom_portrait.h"

#include <cstdio>

#include "gfx/palette.h"
#include "gfx/tile_codec.h"
#include "workspace/workspace.h"

void load_rom_portrait(std::uint32_t offset) {
  std::FILE* rom = workspace.rom.file;
  platform_seek(rom, offset);
  (void)std::fread(workspace.tile_block.bytes, 1, tile_block_size, rom);
  (void)std::fread(workspace.snes_palette.bytes, 1, snes_palette_size, rom);
  decode_portrait();
  snes_palette_to_bmp();
}
