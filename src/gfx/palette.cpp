#include "gfx/palette.h"

#include "workspace/little_endian.h"
#include "workspace/workspace.h"

void snes_color_to_bmp_entry(std::uint16_t color, std::uint8_t* entry) {
  entry[0] = static_cast<std::uint8_t>(((color >> 10) & 31) << 3);
  entry[1] = static_cast<std::uint8_t>(((color >> 5) & 31) << 3);
  entry[2] = static_cast<std::uint8_t>((color & 31) << 3);
}

std::uint16_t bmp_entry_to_snes_color(const std::uint8_t* entry) {
  return static_cast<std::uint16_t>(((entry[0] >> 3) << 10) | ((entry[1] >> 3) << 5) | (entry[2] >> 3));
}

void snes_palette_to_bmp() {
  for (int i = 0; i < palette_colour_count; ++i) {
    snes_color_to_bmp_entry(load_le16(&workspace.snes_palette.bytes[2 * i]), &workspace.bmp_palette.bytes[4 * i]);
  }
}

void bmp_palette_to_snes() {
  for (int i = 0; i < palette_colour_count; ++i) {
    store_le16(&workspace.snes_palette.bytes[2 * i], bmp_entry_to_snes_color(&workspace.bmp_palette.bytes[4 * i]));
  }
}
