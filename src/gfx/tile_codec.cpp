#include "gfx/tile_codec.h"

#include <cstdint>
#include <cstring>

#include "workspace/workspace.h"

namespace {

constexpr int tiles_across = 6;
constexpr int tiles_down = 7;
constexpr int tile_bytes = 40;

// Offset, within a tile, of the byte that holds bitplane plane of pixel row r.
constexpr int plane_byte[5] = {0, 1, 16, 17, 32};
constexpr int plane_row_step[5] = {2, 2, 2, 2, 1};

int tile_byte_index(int tile, int plane, int row) {
  return tile_bytes * tile + plane_byte[plane] + plane_row_step[plane] * row;
}

int pixel_index(int x, int y) { return (portrait_height - 1 - y) * portrait_width + x; }

// Calls visit(tile, row, column, pixel_index) for every pixel, in the game's
// tile order.
template <typename Visit>
void for_each_pixel(Visit visit) {
  for (int tile_row = 0; tile_row < tiles_down; ++tile_row) {
    for (int tile_column = 0; tile_column < tiles_across; ++tile_column) {
      const int tile = tiles_across * tile_row + tile_column;
      for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 8; ++c) visit(tile, r, c, pixel_index(8 * tile_column + c, 8 * tile_row + r));
      }
    }
  }
}

}  // namespace

void decode_portrait() {
  const std::uint8_t* tiles = workspace.tile_block.bytes;
  std::uint8_t* pixels = workspace.pixel_block.bytes;
  std::memset(pixels, 0, pixel_block_size);
  for_each_pixel([&](int tile, int r, int c, int pixel) {
    for (int plane = 0; plane < 5; ++plane) {
      const int bit = (tiles[tile_byte_index(tile, plane, r)] >> (7 - c)) & 1;
      pixels[pixel] = static_cast<std::uint8_t>(pixels[pixel] | (bit << plane));
    }
  });
}

void encode_portrait() {
  const std::uint8_t* pixels = workspace.pixel_block.bytes;
  std::uint8_t* tiles = workspace.tile_block.bytes;
  std::memset(tiles, 0, tile_block_size);
  for_each_pixel([&](int tile, int r, int c, int pixel) {
    for (int plane = 0; plane < 5; ++plane) {
      const int bit = (pixels[pixel] >> plane) & 1;
      std::uint8_t& target = tiles[tile_byte_index(tile, plane, r)];
      target = static_cast<std::uint8_t>(target | (bit << (7 - c)));
    }
  });
}
