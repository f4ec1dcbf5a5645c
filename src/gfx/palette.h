// A portrait's 32 colours: SNES 15-bit words <-> BMP colour-table entries.
#pragma once

#include <cstdint>

// Writes blue, green, red (bytes 0-2) of entry from the word's 5-bit fields,
// each shifted left by 3 (31 becomes 248). Bit 15 and entry byte 3 are untouched.
inline void snes_color_to_bmp_entry(std::uint16_t color, std::uint8_t* entry) {
  entry[0] = static_cast<std::uint8_t>(((color >> 10) & 31) << 3);
  entry[1] = static_cast<std::uint8_t>(((color >> 5) & 31) << 3);
  entry[2] = static_cast<std::uint8_t>((color & 31) << 3);
}

// The colour word for entry bytes 0-2, each truncated to its top five bits;
// byte 3 is ignored and bit 15 of the result is 0.
inline std::uint16_t bmp_entry_to_snes_color(const std::uint8_t* entry) {
  return static_cast<std::uint16_t>(((entry[0] >> 3) << 10) | ((entry[1] >> 3) << 5) | (entry[2] >> 3));
}

// SnesPalette -> BmpPalette, all 32 entries, each as snes_color_to_bmp_entry
// makes it and with its byte 3 (reserved in a BMP) 0.
void snes_palette_to_bmp();

// BmpPalette -> SnesPalette, all 32 words.
void bmp_palette_to_snes();
