/*
 * Colours are converted between 15-bit SNES words and 4-byte bitmap entries, singly and as whole
 * 32-colour palettes held in the workspace. The single-entry functions are first checked against
 * worked values, then serve as the reference for snes_palette_to_bmp. The palette functions take
 * no arguments, so a test loads one workspace palette, converts, and inspects the other. The last
 * test covers highest_pixel, which scans the workspace's pixel block.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "gfx/colour_set.h"
#include "gfx/palette.h"
#include "workspace/little_endian.h"
#include "workspace_fixture.h"

namespace {

class Palette : public WorkspaceTest {};

struct ColourCase {
  std::uint16_t word;
  std::uint8_t entry[3];  // blue, green, red
  std::uint16_t back;
};

// Five bits a channel, red lowest, each shifted left by 3: 0x0400 has blue 1 and gives byte 0x08,
// 0x7C1F has blue and red 31 and gives 0xF8 twice. Bit 15 has no place in an entry, so 0xFFFF
// comes back as 0x7FFF.
constexpr ColourCase colour_cases[] = {
    {0x7FFF, {0xF8, 0xF8, 0xF8}, 0x7FFF}, {0xFFFF, {0xF8, 0xF8, 0xF8}, 0x7FFF},
    {0x7C1F, {0xF8, 0x00, 0xF8}, 0x7C1F}, {0x03E0, {0x00, 0xF8, 0x00}, 0x03E0},
    {0x8000, {0x00, 0x00, 0x00}, 0x0000}, {0x0001, {0x00, 0x00, 0x08}, 0x0001},
    {0x0400, {0x08, 0x00, 0x00}, 0x0400},
};

TEST_F(Palette, ColourWordsBothWays) {
  for (const auto& c : colour_cases) {
    std::uint8_t entry[4] = {1, 2, 3, 0xEE};
    snes_color_to_bmp_entry(c.word, entry);
    EXPECT_EQ(entry[0], c.entry[0]) << std::hex << c.word;
    EXPECT_EQ(entry[1], c.entry[1]) << std::hex << c.word;
    EXPECT_EQ(entry[2], c.entry[2]) << std::hex << c.word;
    EXPECT_EQ(entry[3], 0xEE) << "byte 3 is not written";
    EXPECT_EQ(bmp_entry_to_snes_color(entry), c.back) << std::hex << c.word;
  }
}

TEST_F(Palette, EntryLowBitsAreTruncatedAndByteThreeIgnored) {
  for (std::uint8_t fourth : {0x00, 0x7F, 0xFF}) {
    // Each channel drops its low three bits: blue 0xFF becomes 31, green 0x80 becomes 16 and red
    // 0x07 becomes 0, so the word is 0x7C00 + 0x0200 = 0x7E00.
    const std::uint8_t entry[4] = {0xFF, 0x80, 0x07, fourth};
    EXPECT_EQ(bmp_entry_to_snes_color(entry), 0x7E00);
  }
}

TEST_F(Palette, WholePaletteRoundTripClearsOnlyBitFifteen) {
  for (int i = 0; i < 32; ++i) store_le16(&workspace.snes_palette.bytes[2 * i], static_cast<std::uint16_t>(0x1234 * (i + 1) + 0x8000 * (i % 2)));
  std::uint8_t original[64];
  std::memcpy(original, workspace.snes_palette.bytes, 64);
  std::memset(workspace.bmp_palette.bytes, 0xEE, bmp_palette_size);  // what an earlier file left
  snes_palette_to_bmp();
  for (int i = 0; i < 32; ++i) {
    // The entry starts at zero because the single conversion leaves byte 3 alone; the comparison
    // thus demands that the palette conversion itself clears the 0xEE there.
    std::uint8_t entry[4] = {};
    snes_color_to_bmp_entry(load_le16(&original[2 * i]), entry);
    EXPECT_EQ(std::memcmp(&workspace.bmp_palette.bytes[4 * i], entry, 4), 0) << "entry " << i << ": its colour, reserved byte 0";
  }
  EXPECT_EQ(std::memcmp(workspace.snes_palette.bytes, original, 64), 0) << "the source is left unchanged";
  // Wipes the source words, so the values checked below can only have come from the bitmap
  // palette.
  std::memset(workspace.snes_palette.bytes, 0xFF, 64);
  bmp_palette_to_snes();
  for (int i = 0; i < 32; ++i) {
    EXPECT_EQ(load_le16(&workspace.snes_palette.bytes[2 * i]), load_le16(&original[2 * i]) & 0x7FFF) << "colour " << i;
  }
}

TEST_F(Palette, EveryFifteenBitColourSurvives) {
  for (unsigned word = 0; word < 0x8000; ++word) {
    std::uint8_t entry[4] = {};
    snes_color_to_bmp_entry(static_cast<std::uint16_t>(word), entry);
    ASSERT_EQ(bmp_entry_to_snes_color(entry), word);
  }
}

// The whole-palette conversion, eight words at a time where it can, gives each
// word's entry for every colour word, bit 15 set or not.
TEST_F(Palette, ThePaletteConversionAgreesWithTheEntryConversionForEveryWord) {
  // 2048 palettes of 32 consecutive words cover all 65536 values.
  for (unsigned base = 0; base < 0x10000; base += 32) {
    for (unsigned i = 0; i < 32; ++i) store_le16(&workspace.snes_palette.bytes[2 * i], static_cast<std::uint16_t>(base + i));
    snes_palette_to_bmp();
    for (unsigned i = 0; i < 32; ++i) {
      std::uint8_t entry[4] = {};
      snes_color_to_bmp_entry(static_cast<std::uint16_t>(base + i), entry);
      ASSERT_EQ(std::memcmp(&workspace.bmp_palette.bytes[4 * i], entry, 4), 0) << "word " << std::hex << base + i;
    }
  }
}

// The scan that tells a file using entries above 31 (or beyond its table)
// from one that does not, wherever in the block its highest pixel lies.
TEST_F(Palette, TheHighestPixelIsFoundWhereverItLies) {
  // The first and last bytes, and both sides of 16- and 64-byte steps: 2624 begins the last 64
  // bytes of the 2688 and 2672 the last 16.
  const int places[] = {0, 15, 16, 63, 64, 1000, 2623, 2624, 2671, 2672, 2686, 2687};
  for (const int place : places) {
    for (const std::uint8_t value : {std::uint8_t{32}, std::uint8_t{200}, std::uint8_t{255}}) {
      // The background stops at 30, so the planted value is the single highest pixel even when it
      // is 32.
      for (int i = 0; i < pixel_block_size; ++i) workspace.pixel_block.bytes[i] = static_cast<std::uint8_t>(i % 31);
      workspace.pixel_block.bytes[place] = value;
      EXPECT_EQ(highest_pixel(), value) << "at byte " << place;
    }
  }
  std::memset(workspace.pixel_block.bytes, 0, pixel_block_size);
  EXPECT_EQ(highest_pixel(), 0);
}

}  // namespace
