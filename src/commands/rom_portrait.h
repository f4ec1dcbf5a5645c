// A portrait as the image holds it, read for the dump and the contact sheet.
#pragma once

#include <cstdint>

// Reads the 1,744 bytes at offset (tiles, then palette; the caller has made
// sure they lie in the image) and decodes them into the PixelBlock and the
// BmpPalette.
void load_rom_portrait(std::uint32_t offset);
