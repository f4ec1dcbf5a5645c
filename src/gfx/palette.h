// A portrait's 32 colours: SNES 15-bit words <-> BMP colour-table entries.
#pragma once

#include <cstdint>

// Writes blue, green, red (bytes 0-2) of entry from the word's 5-bit fields,
// each shifted left by 3 (31 becomes 248). Bit 15 and entry byte 3 are untouched.
void snes_color_to_bmp_entry(std::uint16_t color, std::uint8_t* entry);

// The colour word for entry bytes 0-2, each truncated to its top five bits;
// byte 3 is ignored and bit 15 of the result is 0.
std::uint16_t bmp_entry_to_snes_color(const std::uint8_t* entry);

// SnesPalette -> BmpPalette, all 32 entries (bytes 3 left as they are).
void snes_palette_to_bmp();

// BmpPalette -> SnesPalette, all 32 words.
void bmp_palette_to_snes();
