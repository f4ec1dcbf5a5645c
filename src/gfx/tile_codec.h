// The game's portrait tiles <-> a bottom-up pixel image.
// TileBlock: 42 tiles (6 across, 7 down, row by row) of 40 bytes, 5 bitplanes.
// PixelBlock: one colour index a byte, 56 rows of 48, bottom row first.
// Within a tile, plane k of pixel row r (0 at the top) is one byte: planes 0
// and 1 alternate in bytes 0-15, planes 2 and 3 in bytes 16-31, plane 4 has
// bytes 32-39; plane k is bit k of the colour index, and bit 7 - c of a plane
// byte belongs to the pixel in column c.
#pragma once

#include <cstdint>

// TileBlock -> PixelBlock. Overwrites every pixel (each comes out 0 to 31).
void decode_portrait();

// The same from any 1,680 tile bytes into any 2,688-byte pixel block.
void decode_tiles(const std::uint8_t* tiles, std::uint8_t* pixels);

// PixelBlock -> TileBlock. Overwrites every tile byte; only the low five bits
// of each pixel are stored.
void encode_portrait();
