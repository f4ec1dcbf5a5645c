#include "gfx/tile_codec.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "workspace/workspace.h"

namespace {

constexpr int tiles_across = 6;
constexpr int tiles_down = 7;
constexpr int tile_bytes = 40;
constexpr int plane_count = 5;
constexpr std::ptrdiff_t next_row = -portrait_width;  // from a tile's pixel row to the row under it

constexpr int plane_byte(int k, int r) { return k < 4 ? 16 * (k / 2) + 2 * r + k % 2 : 32 + r; }

// Calls step(tile, top_row) for every tile in the game's order, with the
// tile's 40 bytes and the leftmost pixel of its top row. Every tile's 8 rows
// of 8 pixels and 5 plane bytes a row make all 2,688 pixels and 1,680 bytes.
template <typename TileByte, typename PixelByte, typename Step>
void for_each_tile(TileByte* tile_block, PixelByte* pixel_block, Step step) {
  for (int tile_row = 0; tile_row < tiles_down; ++tile_row) {
    for (int tile_column = 0; tile_column < tiles_across; ++tile_column) {
      step(tile_block + tile_bytes * (tiles_across * tile_row + tile_column),
           pixel_block + (portrait_height - 1 - 8 * tile_row) * portrait_width + 8 * tile_column);
    }
  }
}

// The decode takes a tile's pixel row of 8 pixels at a time, held as one
// 64-bit value whose byte c is the pixel in column c. spread_tables[k][byte]:
// bit 7 - c of the byte made bit k of byte c.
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

void store_row(std::uint8_t* pixels, std::uint64_t row) {
  for (int c = 0; c < 8; ++c) pixels[c] = static_cast<std::uint8_t>(row >> (8 * c));
}

std::uint64_t load_row(const std::uint8_t* pixels) {
  std::uint64_t row = 0;
  for (int c = 7; c >= 0; --c) row = row << 8 | pixels[c];
  return row;
}

// The encode gathers bit 0 of each byte c of a row into bit 7 - c. The
// multiplier, the sum of 2^(63 - 9c), moves bit 8c to bit 63 - c, and no two
// partial products meet, so the top byte holds exactly the 8 bits.
std::uint8_t gather(std::uint64_t row) {
  return static_cast<std::uint8_t>(((row & 0x0101010101010101u) * 0x8040201008040201u) >> 56);
}

}  // namespace

void decode_portrait() { decode_tiles(workspace.tile_block.bytes, workspace.pixel_block.bytes); }

void decode_tiles(const std::uint8_t* tiles, std::uint8_t* pixels) {
  for_each_tile(tiles, pixels, [](const std::uint8_t* tile, std::uint8_t* row) {
    for (int r = 0; r < 8; ++r, row += next_row) {
      std::uint64_t pixel_row = 0;
      for (int k = 0; k < plane_count; ++k) pixel_row |= spread_tables[static_cast<std::size_t>(k)][tile[plane_byte(k, r)]];
      store_row(row, pixel_row);
    }
  });
}

void encode_portrait() {
  for_each_tile(workspace.tile_block.bytes, workspace.pixel_block.bytes, [](std::uint8_t* tile, const std::uint8_t* row) {
    for (int r = 0; r < 8; ++r, row += next_row) {
      const std::uint64_t pixel_row = load_row(row);
      for (int k = 0; k < plane_count; ++k) tile[plane_byte(k, r)] = gather(pixel_row >> k);
    }
  });
}
