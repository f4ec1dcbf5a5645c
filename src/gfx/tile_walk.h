// The one walk over a portrait's 42 tiles that every form of the tile codec
// uses, and where a tile's bytes and its pixels lie.
// TileBlock: 42 tiles (6 across, 7 down, row by row) of 40 bytes. PixelBlock:
// one colour index a byte, 56 rows of 48, bottom row first, so that a tile's
// pixel row r + 1 lies portrait_width bytes below its row r.
// Within a tile, plane k of pixel row r (0 at the top) is the byte
// plane_byte(k, r): planes 0 and 1 alternate in bytes 0-15, planes 2 and 3 in
// bytes 16-31, plane 4 has bytes 32-39; plane k is bit k of the colour index,
// and bit 7 - c of a plane byte belongs to the pixel in column c.
#pragma once

#include <cstddef>
#include <cstdint>

#include "workspace/workspace.h"

namespace tile_walk {

inline constexpr int tiles_across = 6;
inline constexpr int tiles_down = 7;
inline constexpr int tile_bytes = 40;
inline constexpr int plane_count = 5;
inline constexpr std::ptrdiff_t next_row = -portrait_width;  // from a tile's pixel row to the row under it

constexpr int plane_byte(int k, int r) { return k < 4 ? 16 * (k / 2) + 2 * r + k % 2 : 32 + r; }

// Calls step(tile, top_row) for every tile in the game's order, with the
// tile's 40 bytes and the leftmost pixel of its top row.
template <typename TileByte, typename PixelByte, typename Step>
[[gnu::always_inline]] inline void for_each_tile(TileByte* tile_block, PixelByte* pixel_block, Step step) {
  for (int tile_row = 0; tile_row < tiles_down; ++tile_row) {
    for (int tile_column = 0; tile_column < tiles_across; ++tile_column) {
      step(tile_block + tile_bytes * (tiles_across * tile_row + tile_column),
           pixel_block + (portrait_height - 1 - 8 * tile_row) * portrait_width + 8 * tile_column);
    }
  }
}

}  // namespace tile_walk
