/*
 * The workspace's tile block, 42 tiles of 40 bytes, is converted to and from its pixel block, 48 x
 * 56 bytes stored bottom row first. Tests load one block, call encode_portrait or decode_portrait,
 * and compare the other block with worked bytes, with the original data, or with a picture that
 * romkit derives from the same tiles. Both calls work on the global workspace, so a test that
 * converts back first overwrites the destination where stale bytes could hide a missing write.
 * decode_tiles is also run on buffers of the test's own.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "gfx/tile_codec.h"
#include "harness.h"
#include "rom_builder.h"
#include "workspace_fixture.h"

namespace {

using romkit::Bytes;

// The accessors return copies, so a result stays valid after the workspace is overwritten. The
// setters copy a full block whatever the vector's length, so they must be given at least
// tile_block_size or pixel_block_size bytes.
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
  // Row 20 from the top is row 35 from the bottom: 35 x 48 + 13 = 1693. With six tiles to a row, y
  // 20 and x 13 fall in tile 2 x 6 + 1 = 13.
  pixels_in[1693] = 0x15;  // x 13, y 20: tile 13, row 4, column 5
  set_pixels(pixels_in);
  encode_portrait();
  Bytes expected(tile_block_size, 0);
  // Tile 13 starts at 13 x 40 = 520. 0x15 sets planes 0, 2 and 4, whose bytes for row 4 are 520 +
  // 8, 520 + 16 + 8 and 520 + 32 + 4. Column 5 is bit 7 - 5 = 2, hence 0x04.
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
  // Byte 2640 is 55 x 48, the start of the top row, which is stored last; byte 47 ends the bottom
  // row, which is stored first. In a tile, planes 0 and 1 alternate in bytes 0-15, planes 2 and 3
  // in 16-31, and plane 4 has 32-39.
  const Corner corners[] = {
      {2640, {0, 1, 16, 17, 32}, 0x80},                                // top left: tile 0, bit 7
      {47, {41 * 40 + 14, 41 * 40 + 15, 41 * 40 + 30, 41 * 40 + 31, 41 * 40 + 39}, 0x01},  // bottom right
  };
  for (const auto& corner : corners) {
    Bytes in(pixel_block_size, 0);
    // 31 sets all five planes, so one pixel shows each of its plane bytes.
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
    // Any random bytes are valid tiles: 1680 x 8 bits equal 2688 pixels x 5 bits, so no tile bit
    // is spare and the round trip must be exact.
    const Bytes in = romkit::random_bytes(tile_block_size, seed);
    set_tiles(in);
    decode_portrait();
    for (std::uint8_t p : pixels()) ASSERT_LT(p, 32);
    // Spoils the source tiles, so a byte the encoder skipped would show as 0x5A.
    std::memset(workspace.tile_block.bytes, 0x5A, tile_block_size);
    encode_portrait();
    EXPECT_TRUE(harness::same_bytes(tiles(), in)) << "seed " << seed;
  }
}

TEST_F(TileCodec, AgreesWithTheFormatDefinition) {
  const Bytes in = romkit::random_bytes(tile_block_size, 99);
  set_tiles(in);
  decode_portrait();
  // A round trip alone would pass if both directions shared the same mistake; this comparison uses
  // a picture worked out without decode_portrait.
  EXPECT_TRUE(harness::same_bytes(pixels(), bottom_up(romkit::picture_from_tiles(in))));
}

TEST_F(TileCodec, EncodeKeepsOnlyTheLowFiveBits) {
  Bytes in = romkit::random_bytes(pixel_block_size, 7);
  // 0x35 loses bit 5 and becomes 0x15; 0xFF loses its top three bits and becomes 0x1F.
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
  // Old tiles of all ones and pixels of all zeros: an encoder that only set bits, without clearing
  // any, would fail here.
  std::memset(workspace.tile_block.bytes, 0xFF, tile_block_size);
  set_pixels(Bytes(pixel_block_size, 0));
  encode_portrait();
  EXPECT_TRUE(harness::same_bytes(tiles(), Bytes(tile_block_size, 0))) << "nothing of the old tiles survives";
}

// Pixels of a tile's first two rows with bits above the fifth, each bit in
// its plane byte: column 0 plane 0, column 7 plane 1 (its high bits dropped)
// in the top row; column 3 every plane, column 7 plane 4 in the row below.
TEST_F(TileCodec, EveryPixelBitGoesToItsPlaneByte) {
  Bytes in(pixel_block_size, 0);
  const std::uint8_t top[8] = {0x01, 0, 0, 0, 0, 0, 0, 0xE2};
  const std::uint8_t second[8] = {0, 0, 0, 0x1F, 0, 0, 0, 0x10};
  std::memcpy(&in[55 * 48], top, 8);  // the pixel block is bottom-up
  std::memcpy(&in[54 * 48], second, 8);
  set_pixels(in);
  encode_portrait();
  struct PlaneByte {
    int at;
    std::uint8_t value;
  };
  // Column 0 is bit 7, so 0x01 gives byte 0 the value 0x80. 0xE2 keeps only bit 1 and gives byte 1
  // the value 0x01. In the second row, column 3 puts 0x10 in all five planes, and column 7 adds
  // 0x01 to plane 4, making byte 33 0x11.
  const PlaneByte expected_bytes[] = {{0, 0x80}, {2, 0x10}, {1, 0x01}, {3, 0x10}, {16, 0x00},
                                      {18, 0x10}, {17, 0x00}, {19, 0x10}, {32, 0x00}, {33, 0x11}};
  Bytes expected(tile_block_size, 0);
  for (const auto& b : expected_bytes) expected[static_cast<std::size_t>(b.at)] = b.value;
  EXPECT_TRUE(harness::same_bytes(tiles(), expected));
}

// decode_tiles reads and writes any buffers, at any address: the comparison
// with a file decodes the image's bytes into the CurrentPortrait.
TEST_F(TileCodec, DecodesBetweenBuffersAtOddAddresses) {
  for (std::uint32_t seed = 1; seed <= 4; ++seed) {
    const Bytes tiles_in = romkit::random_bytes(tile_block_size, seed);
    // One spare byte in front shifts both blocks by one; the 0xAA there also reveals a write
    // before the block.
    Bytes tiles_at_odd(tile_block_size + 1), pixels_at_odd(pixel_block_size + 1, 0xAA);
    std::memcpy(tiles_at_odd.data() + 1, tiles_in.data(), tile_block_size);
    decode_tiles(tiles_at_odd.data() + 1, pixels_at_odd.data() + 1);
    EXPECT_EQ(pixels_at_odd[0], 0xAA) << "nothing before the block is written";
    EXPECT_TRUE(harness::same_bytes(Bytes(pixels_at_odd.begin() + 1, pixels_at_odd.end()),
                                    bottom_up(romkit::picture_from_tiles(tiles_in))))
        << "seed " << seed;
  }
}

}  // namespace
