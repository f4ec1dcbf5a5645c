#include "gfx/tile_codec.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "gfx/row_planes.h"
#include "workspace/workspace.h"

namespace {

constexpr int tiles_across = 6;
constexpr int tiles_down = 7;
constexpr int tile_bytes = 40;

// The decode takes a tile's pixel row of 8 pixels at a time, the encode two
// rows (row_planes.h). The row is 8 adjacent PixelBlock bytes; in a plane
// byte, bit 7 - c belongs to the pixel in column c.

// Spreads plane k's byte over a row held as one 64-bit value whose byte c is
// the pixel in column c: bit 7 - c of the byte becomes bit k of byte c.
constexpr int plane_count = 5;
constexpr auto spread_tables = [] {
  std::array<std::array<std::uint64_t, 256>, plane_count> tables{};
  for (unsigned k = 0; k < plane_count; ++k) {
    for (unsigned byte = 0; byte < 256; ++byte) {
      for (unsigned c = 0; c < 8; ++c) {
        tables[k][byte] |= static_cast<std::uint64_t>((byte >> (7 - c)) & 1) << (8 * c + k);
      }
    }
  }
  return tables;
}();

std::uint64_t spread(unsigned k, unsigned plane_byte) { return spread_tables[k][plane_byte]; }

void store_row(std::uint8_t* pixels, std::uint64_t row) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(pixels, &row, 8);
  } else {
    for (int c = 0; c < 8; ++c) pixels[c] = static_cast<std::uint8_t>(row >> (8 * c));
  }
}

// The bitplane layout: where, among a tile's 40 bytes, plane k of its pixel
// row r (0 at the top) lies. Planes 0 and 1 alternate in bytes 0-15, planes 2
// and 3 in bytes 16-31, plane 4 has bytes 32-39; plane k is bit k of the
// colour index.
constexpr int plane_byte(int k, int r) { return k < 4 ? 16 * (k / 2) + 2 * r + k % 2 : 32 + r; }

// Calls visit(tile, r, row) for every rows_per_step-th pixel row r (0 at the
// top) of every tile, in the game's tile order, with the tile's 40 bytes and
// the row's leftmost pixel in the bottom-up PixelBlock (the row below it is
// portrait_width bytes lower).
template <int rows_per_step, typename TileByte, typename PixelByte, typename Visit>
void for_each_tile_row(TileByte* tile_block, PixelByte* pixel_block, Visit visit) {
  for (int tile_row = 0; tile_row < tiles_down; ++tile_row) {
    for (int tile_column = 0; tile_column < tiles_across; ++tile_column) {
      TileByte* tile = tile_block + tile_bytes * (tiles_across * tile_row + tile_column);
      for (int r = 0; r < 8; r += rows_per_step) {
        const int y = 8 * tile_row + r;
        visit(tile, r, pixel_block + (portrait_height - 1 - y) * portrait_width + 8 * tile_column);
      }
    }
  }
}

}  // namespace

// Both walks overwrite every byte of their output: 42 tiles of 8 rows are all
// 2,688 pixels, and 5 plane bytes a row are all 1,680 tile bytes.

void decode_portrait() { decode_tiles(workspace.tile_block.bytes, workspace.pixel_block.bytes); }

void decode_tiles(const std::uint8_t* tiles, std::uint8_t* pixels) {
  for_each_tile_row<1>(tiles, pixels,
                       [](const std::uint8_t* tile, int r, std::uint8_t* row) {
                         // Planes 0 and 1, and 2 and 3, are neighbours: read as pairs.
                         const unsigned low = unsigned{tile[plane_byte(0, r)]} | unsigned{tile[plane_byte(1, r)]} << 8;
                         const unsigned high = unsigned{tile[plane_byte(2, r)]} | unsigned{tile[plane_byte(3, r)]} << 8;
                         store_row(row, spread(0, low & 0xFF) | spread(1, low >> 8) | spread(2, high & 0xFF) |
                                            spread(3, high >> 8) | spread(4, tile[plane_byte(4, r)]));
                       });
}

void encode_portrait() {
  for_each_tile_row<2>(workspace.tile_block.bytes, workspace.pixel_block.bytes,
                       [](std::uint8_t* tile, int r, const std::uint8_t* row) {
                         const auto rows = row_planes::native::load(row, row - portrait_width);
                         for (int k = 0; k < plane_count; ++k) {
                           const row_planes::PlaneBytes bytes = row_planes::native::plane_bytes(rows, k);
                           tile[plane_byte(k, r)] = bytes.upper;
                           tile[plane_byte(k, r + 1)] = bytes.lower;
                         }
                       });
}
