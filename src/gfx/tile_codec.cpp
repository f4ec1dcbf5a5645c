#include "gfx/tile_codec.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "gfx/row_planes.h"
#include "gfx/tile_codec_avx2.h"
#include "gfx/tile_walk.h"
#include "workspace/workspace.h"

namespace {

using tile_walk::next_row;
using tile_walk::plane_byte;
using tile_walk::plane_count;

// The decode without vector instructions takes a tile's pixel row of 8
// pixels at a time, held as one 64-bit value whose byte c is the pixel in
// column c. spread_tables[k][byte]: bit 7 - c of the byte made bit k of byte c.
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

void decode_by_tables(const std::uint8_t* tiles, std::uint8_t* pixels) {
  tile_walk::for_each_tile(tiles, pixels, [](const std::uint8_t* tile, std::uint8_t* row) {
    for (int r = 0; r < 8; ++r, row += next_row) {
      store_row(row, spread(0, tile[plane_byte(0, r)]) | spread(1, tile[plane_byte(1, r)]) |
                         spread(2, tile[plane_byte(2, r)]) | spread(3, tile[plane_byte(3, r)]) |
                         spread(4, tile[plane_byte(4, r)]));
    }
  });
}

// The encode without AVX2 takes two rows at a time (row_planes.h, in the form
// given).
template <typename Form>
void encode_by_row_pairs(const std::uint8_t* pixels, std::uint8_t* tiles) {
  tile_walk::for_each_tile(tiles, pixels, [](std::uint8_t* tile, const std::uint8_t* row) {
    for (int r = 0; r < 8; r += 2, row += 2 * next_row) {
      const auto rows = Form::load(row, row + next_row);
      for (int k = 0; k < plane_count; ++k) {
        const row_planes::PlaneBytes bytes = Form::plane_bytes(rows, k);
        tile[plane_byte(k, r)] = bytes.upper;
        tile[plane_byte(k, r + 1)] = bytes.lower;
      }
    }
  });
}

struct PortableRows {
  static auto load(const std::uint8_t* upper, const std::uint8_t* lower) { return row_planes::portable::load(upper, lower); }
  static auto plane_bytes(row_planes::portable::RowPair rows, int k) { return row_planes::portable::plane_bytes(rows, k); }
};

#if TVN_ROW_PLANES_SSE2
struct Sse2Rows {
  static auto load(const std::uint8_t* upper, const std::uint8_t* lower) { return row_planes::sse2::load(upper, lower); }
  static auto plane_bytes(row_planes::sse2::RowPair rows, int k) { return row_planes::sse2::plane_bytes(rows, k); }
};
#endif

TileCodecForm best_form() {
  if (tile_codec_form_runs(codec_avx2)) return codec_avx2;
  if (tile_codec_form_runs(codec_sse2)) return codec_sse2;
  return codec_portable;
}

// Chosen at the first use; a plain variable, as the tool runs one thread.
bool form_chosen = false;
TileCodecForm form_in_use = codec_portable;

TileCodecForm chosen_form() {
  if (!form_chosen) {
    form_in_use = best_form();
    form_chosen = true;
  }
  return form_in_use;
}

}  // namespace

bool tile_codec_form_runs(TileCodecForm form) {
  switch (form) {
    case codec_portable:
      return true;
    case codec_sse2:
      return TVN_ROW_PLANES_SSE2 != 0;
    case codec_avx2:
      return tile_codec_avx2_runs();
  }
  return false;
}

void decode_tiles_as(TileCodecForm form, const std::uint8_t* tiles, std::uint8_t* pixels) {
  if (form == codec_avx2) {
    decode_tiles_avx2(tiles, pixels);
  } else {
    decode_by_tables(tiles, pixels);
  }
}

void encode_tiles_as(TileCodecForm form, const std::uint8_t* pixels, std::uint8_t* tiles) {
  switch (form) {
    case codec_avx2:
      encode_tiles_avx2(pixels, tiles);
      return;
    case codec_sse2:
#if TVN_ROW_PLANES_SSE2
      encode_by_row_pairs<Sse2Rows>(pixels, tiles);
      return;
#endif
    case codec_portable:
      encode_by_row_pairs<PortableRows>(pixels, tiles);
      return;
  }
}

// Every form overwrites every byte of its output: 42 tiles of 8 rows are all
// 2,688 pixels, and 5 plane bytes a row are all 1,680 tile bytes.

void decode_portrait() { decode_tiles(workspace.tile_block.bytes, workspace.pixel_block.bytes); }

void decode_tiles(const std::uint8_t* tiles, std::uint8_t* pixels) { decode_tiles_as(chosen_form(), tiles, pixels); }

void encode_portrait() { encode_tiles_as(chosen_form(), workspace.pixel_block.bytes, workspace.tile_block.bytes); }
