/*
 * Converts between the workspace's two palette buffers, where colour i lies at byte 2i as a
 * little-endian word and at byte 4i as a BMP entry.
 */
#include "gfx/palette.h"

#include "workspace/little_endian.h"
#include "workspace/workspace.h"

void snes_palette_to_bmp() {
  for (int i = 0; i < palette_colour_count; ++i) {
    std::uint8_t* entry = &workspace.bmp_palette.bytes[4 * i];
    snes_color_to_bmp_entry(load_le16(&workspace.snes_palette.bytes[2 * i]), entry);
    entry[3] = 0;
  }
}

void bmp_palette_to_snes() {
  for (int i = 0; i < palette_colour_count; ++i) {
    store_le16(&workspace.snes_palette.bytes[2 * i], bmp_entry_to_snes_color(&workspace.bmp_palette.bytes[4 * i]));
  }
}
