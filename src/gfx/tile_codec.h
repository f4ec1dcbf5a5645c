// The game's portrait tiles <-> a bottom-up pixel image.
// TileBlock: 42 tiles (6 across, 7 down, row by row) of 40 bytes; per pixel row
// r of a tile, planes 0/1 at bytes 2r/2r+1, planes 2/3 at 16+2r/17+2r, plane 4
// at 32+r; bit 7 of a plane byte is the leftmost pixel.
// PixelBlock: one colour index per byte, 56 rows of 48, bottom row first.
#pragma once

#include <cstdint>

// TileBlock -> PixelBlock. Overwrites every pixel (each comes out 0 to 31).
void decode_portrait();

// The same from any 1,680 tile bytes into any 2,688-byte pixel block.
void decode_tiles(const std::uint8_t* tiles, std::uint8_t* pixels);

// PixelBlock -> TileBlock. Overwrites every tile byte; only the low five bits
// of each pixel are stored.
void encode_portrait();
