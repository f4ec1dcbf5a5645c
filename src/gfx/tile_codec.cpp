#include "gfx/tile_codec.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "workspace/workspace.h"

namespace {

constexpr int tiles_across = 6;
constexpr int tiles_down = 7;
constexpr int tile_bytes = 40;

// Both conversions take a tile's pixel row of 8 pixels at a time. The row is
// 8 adjacent PixelBlock bytes, held as one 64-bit value whose byte c (c = 0
// at the left) is the pixel in column c. In a plane byte, bit 7 - c belongs to
// column c.

// Spreads one plane byte over a row: bit 7 - c of the byte becomes bit 0 of
// byte c.
constexpr std::array<std::uint64_t, 256> spread_table = [] {
  std::array<std::uint64_t, 256> table{};
  for (unsigned byte = 0; byte < 256; ++byte) {
    for (unsigned c = 0; c < 8; ++c) table[byte] |= static_cast<std::uint64_t>((byte >> (7 - c)) & 1) << (8 * c);
  }
  return table;
}();

std::uint64_t spread(std::uint8_t plane_byte) { return spread_table[plane_byte]; }

// The reverse: gathers bit 0 of each byte c into bit 7 - c of one plane byte.
// The multiplier, the sum of 2^(63 - 9c), moves bit 8c to bit 63 - c, and no
// two partial products meet, so the top byte holds exactly the 8 bits.
std::uint8_t gather(std::uint64_t row) {
  return static_cast<std::uint8_t>(((row & 0x0101010101010101u) * 0x8040201008040201u) >> 56);
}

// Byte c of the value is the pixel at pixels[c], whatever the host's order.
std::uint64_t load_row(const std::uint8_t* pixels) {
  std::uint64_t row = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&row, pixels, 8);
  } else {
    for (int c = 7; c >= 0; --c) row = row << 8 | pixels[c];
  }
  return row;
}

void store_row(std::uint8_t* pixels, std::uint64_t row) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(pixels, &row, 8);
  } else {
    for (int c = 0; c < 8; ++c) pixels[c] = static_cast<std::uint8_t>(row >> (8 * c));
  }
}

// Calls visit(tile, r, row) for every pixel row r (0 at the top) of every
// tile, in the game's tile order, with the tile's 40 bytes and the row's
// leftmost pixel in the bottom-up PixelBlock.
template <typename Visit>
void for_each_tile_row(std::uint8_t* tile_block, std::uint8_t* pixel_block, Visit visit) {
  for (int tile_row = 0; tile_row < tiles_down; ++tile_row) {
    for (int tile_column = 0; tile_column < tiles_across; ++tile_column) {
      std::uint8_t* tile = tile_block + tile_bytes * (tiles_across * tile_row + tile_column);
      for (int r = 0; r < 8; ++r) {
        const int y = 8 * tile_row + r;
        visit(tile, r, pixel_block + (portrait_height - 1 - y) * portrait_width + 8 * tile_column);
      }
    }
  }
}

}  // namespace

// The bitplane layout of a tile's row r: plane 0 at byte 2r, plane 1 at
// 2r + 1, plane 2 at 16 + 2r, plane 3 at 17 + 2r, plane 4 at 32 + r; plane k
// is bit k of the colour index. Both walks overwrite every byte of their
// output: 42 tiles of 8 rows are all 2,688 pixels, and 5 plane bytes a row are
// all 1,680 tile bytes.

void decode_portrait() {
  for_each_tile_row(workspace.tile_block.bytes, workspace.pixel_block.bytes,
                    [](const std::uint8_t* tile, int r, std::uint8_t* row) {
                      store_row(row, spread(tile[2 * r]) | spread(tile[2 * r + 1]) << 1 |
                                         spread(tile[16 + 2 * r]) << 2 | spread(tile[17 + 2 * r]) << 3 |
                                         spread(tile[32 + r]) << 4);
                    });
}

void encode_portrait() {
  for_each_tile_row(workspace.tile_block.bytes, workspace.pixel_block.bytes,
                    [](std::uint8_t* tile, int r, const std::uint8_t* row) {
                      const std::uint64_t pixels = load_row(row);
                      tile[2 * r] = gather(pixels);
                      tile[2 * r + 1] = gather(pixels >> 1);
                      tile[16 + 2 * r] = gather(pixels >> 2);
                      tile[17 + 2 * r] = gather(pixels >> 3);
                      tile[32 + r] = gather(pixels >> 4);
                    });
}
