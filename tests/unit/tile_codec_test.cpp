#include <gtest/gtest.h>

#include <cstring>

#include "gfx/row_planes.h"
#include "gfx/tile_codec.h"
#include "harness.h"
#include "rom_builder.h"
#include "workspace_fixture.h"

namespace {

using romkit::Bytes;

class TileCodec : public WorkspaceTest {
 protected:
  static Bytes tiles() { return Bytes(workspace.tile_block.bytes, workspace.tile_block.bytes + tile_block_size); }
  static Bytes pixels() { return Bytes(workspace.pixel_block.bytes, workspace.pixel_block.bytes + pixel_block_size); }
  static void set_tiles(const Bytes& b) { std::memcpy(workspace.tile_block.bytes, b.data(), tile_block_size); }
  static void set_pixels(const Bytes& b) { std::memcpy(workspace.pixel_block.bytes, b.data(), pixel_block_size); }
  // The picture, top row first, as the bottom-up pixel block.
  static Bytes bottom_up(const romkit::Picture& picture) {
    Bytes block;
    for (int y = 55; y >= 0; --y) block.insert(block.end(), picture[static_cast<std::size_t>(y)].begin(), picture[static_cast<std::size_t>(y)].end());
    return block;
  }
};

TEST_F(TileCodec, WorkedExampleEncodesAndDecodes) {
  Bytes pixels_in(pixel_block_size, 0);
  pixels_in[1693] = 0x15;  // x 13, y 20: tile 13, row 4, column 5
  set_pixels(pixels_in);
  encode_portrait();
  Bytes expected(tile_block_size, 0);
  expected[528] = expected[544] = expected[556] = 0x04;
  EXPECT_TRUE(harness::same_bytes(tiles(), expected));
  std::memset(workspace.pixel_block.bytes, 0xAA, pixel_block_size);
  decode_portrait();
  EXPECT_TRUE(harness::same_bytes(pixels(), pixels_in));
}

TEST_F(TileCodec, CornerPixelsLiveInTheirPlaneBits) {
  struct Corner {
    int pixel_byte;
    int tile_bytes[5];
    std::uint8_t mask;
  };
  const Corner corners[] = {
      {2640, {0, 1, 16, 17, 32}, 0x80},                                // top left: tile 0, bit 7
      {47, {41 * 40 + 14, 41 * 40 + 15, 41 * 40 + 30, 41 * 40 + 31, 41 * 40 + 39}, 0x01},  // bottom right
  };
  for (const auto& corner : corners) {
    Bytes in(pixel_block_size, 0);
    in[static_cast<std::size_t>(corner.pixel_byte)] = 31;
    set_pixels(in);
    encode_portrait();
    Bytes expected(tile_block_size, 0);
    for (int b : corner.tile_bytes) expected[static_cast<std::size_t>(b)] = corner.mask;
    EXPECT_TRUE(harness::same_bytes(tiles(), expected)) << "pixel byte " << corner.pixel_byte;
  }
}

TEST_F(TileCodec, DecodeThenEncodeKeepsEveryTileBit) {
  for (std::uint32_t seed = 1; seed <= 8; ++seed) {
    const Bytes in = romkit::random_bytes(tile_block_size, seed);
    set_tiles(in);
    decode_portrait();
    for (std::uint8_t p : pixels()) ASSERT_LT(p, 32);
    std::memset(workspace.tile_block.bytes, 0x5A, tile_block_size);
    encode_portrait();
    EXPECT_TRUE(harness::same_bytes(tiles(), in)) << "seed " << seed;
  }
}

TEST_F(TileCodec, AgreesWithTheFormatDefinition) {
  const Bytes in = romkit::random_bytes(tile_block_size, 99);
  set_tiles(in);
  decode_portrait();
  EXPECT_TRUE(harness::same_bytes(pixels(), bottom_up(romkit::picture_from_tiles(in))));
}

TEST_F(TileCodec, EncodeKeepsOnlyTheLowFiveBits) {
  Bytes in = romkit::random_bytes(pixel_block_size, 7);
  in[0] = 0x35;
  in[1] = 0xFF;
  set_pixels(in);
  encode_portrait();
  decode_portrait();
  const Bytes out = pixels();
  EXPECT_EQ(out[0], 0x15);
  EXPECT_EQ(out[1], 0x1F);
  for (std::size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], in[i] & 31) << "pixel byte " << i;
}

TEST_F(TileCodec, UniformBlocks) {
  set_tiles(Bytes(tile_block_size, 0xFF));
  decode_portrait();
  EXPECT_TRUE(harness::same_bytes(pixels(), Bytes(pixel_block_size, 31)));
  set_tiles(Bytes(tile_block_size, 0));
  decode_portrait();
  EXPECT_TRUE(harness::same_bytes(pixels(), Bytes(pixel_block_size, 0))) << "nothing of the last decode survives";
  std::memset(workspace.tile_block.bytes, 0xFF, tile_block_size);
  set_pixels(Bytes(pixel_block_size, 0));
  encode_portrait();
  EXPECT_TRUE(harness::same_bytes(tiles(), Bytes(tile_block_size, 0))) << "nothing of the old tiles survives";
}

// The encoder's two-row step, in each form this build has.
TEST(RowPlanes, EachFormPutsEveryPixelBitInItsPlaneByte) {
  const std::uint8_t upper[8] = {0x01, 0, 0, 0, 0, 0, 0, 0xE2};  // column 0: plane 0; column 7: plane 1, high bits
  const std::uint8_t lower[8] = {0, 0, 0, 0x1F, 0, 0, 0, 0x10};  // column 3: every plane; column 7: plane 4
  const row_planes::PlaneBytes expected[5] = {{0x80, 0x10}, {0x01, 0x10}, {0x00, 0x10}, {0x00, 0x10}, {0x00, 0x11}};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(row_planes::portable::plane_bytes(row_planes::portable::load(upper, lower), k), expected[k])
        << "plane " << k;
#if TVN_ROW_PLANES_SSE2
    EXPECT_EQ(row_planes::sse2::plane_bytes(row_planes::sse2::load(upper, lower), k), expected[k]) << "plane " << k;
#endif
  }
}

TEST(RowPlanes, TheFormsAgreeOnRandomRows) {
#if TVN_ROW_PLANES_SSE2
  for (std::uint32_t seed = 1; seed <= 64; ++seed) {
    const Bytes rows = romkit::random_bytes(16, seed);  // every byte value, high bits included
    for (int k = 0; k < 5; ++k) {
      ASSERT_EQ(row_planes::sse2::plane_bytes(row_planes::sse2::load(rows.data(), rows.data() + 8), k),
                row_planes::portable::plane_bytes(row_planes::portable::load(rows.data(), rows.data() + 8), k))
          << "seed " << seed << ", plane " << k;
    }
  }
#else
  GTEST_SKIP() << "this build has only the portable form";
#endif
}

// Each form this build has and this processor runs gives the portable form's
// bytes, both ways, for random tiles and for pixels with every byte value
// (bits above the fifth included), placed at odd addresses.
TEST(TileCodecForms, EachFormGivesThePortableFormsBytes) {
  const TileCodecForm forms[] = {codec_sse2, codec_avx2};
  const char* names[] = {"SSE2", "AVX2"};
  int tried = 0;
  for (int f = 0; f < 2; ++f) {
    if (!tile_codec_form_runs(forms[f])) continue;
    ++tried;
    for (std::uint32_t seed = 1; seed <= 32; ++seed) {
      const Bytes tiles = romkit::random_bytes(tile_block_size, seed);
      Bytes tiles_at_odd(tile_block_size + 1), pixels(pixel_block_size + 1, 0xAA), expected(pixel_block_size, 0x55);
      std::memcpy(tiles_at_odd.data() + 1, tiles.data(), tile_block_size);
      decode_tiles_as(codec_portable, tiles.data(), expected.data());
      decode_tiles_as(forms[f], tiles_at_odd.data() + 1, pixels.data() + 1);
      ASSERT_TRUE(harness::same_bytes(Bytes(pixels.begin() + 1, pixels.end()), expected))
          << names[f] << " decode, seed " << seed;

      const Bytes any_pixels = romkit::random_bytes(pixel_block_size, seed + 100);
      Bytes pixels_at_odd(pixel_block_size + 1), out(tile_block_size + 1, 0xAA), want(tile_block_size, 0x55);
      std::memcpy(pixels_at_odd.data() + 1, any_pixels.data(), pixel_block_size);
      encode_tiles_as(codec_portable, any_pixels.data(), want.data());
      encode_tiles_as(forms[f], pixels_at_odd.data() + 1, out.data() + 1);
      ASSERT_TRUE(harness::same_bytes(Bytes(out.begin() + 1, out.end()), want)) << names[f] << " encode, seed " << seed;
    }
  }
  if (tried == 0) GTEST_SKIP() << "this build or processor has only the portable form";
}

}  // namespace
