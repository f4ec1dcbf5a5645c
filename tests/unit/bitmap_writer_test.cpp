/*
 * Random palette and pixel blocks go into the shared workspace, write_portrait_bitmap saves them,
 * and the file read back is compared with bytes assembled separately in expected. The tests that
 * compare contents must call fill first, since expected is empty until then. An output path that
 * cannot be created ends the process, so that call runs as a death test.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "bitmap/bitmap_writer.h"
#include "harness.h"
#include "rom_builder.h"
#include "workspace_fixture.h"

namespace {

using romkit::Bytes;

class BitmapWriter : public WorkspaceTest {
 protected:
  void fill(std::uint32_t seed) {
    const Bytes palette = romkit::random_bytes(bmp_palette_size, seed);
    const Bytes pixels = romkit::random_bytes(pixel_block_size, seed + 1);
    std::memcpy(workspace.bmp_palette.bytes, palette.data(), palette.size());
    std::memcpy(workspace.pixel_block.bytes, pixels.data(), pixels.size());
    expected = romkit::portrait_bitmap_header;
    expected.insert(expected.end(), palette.begin(), palette.end());
    expected.insert(expected.end(), pixels.begin(), pixels.end());
  }
  harness::TempDir dir;
  Bytes expected;
};

TEST_F(BitmapWriter, WritesHeaderColourTableAndPixelsUnchanged) {
  fill(3);
  const std::string path = (dir / "00.bmp").string();
  write_portrait_bitmap(path.c_str());
  EXPECT_EQ(workspace.bitmap_file.is_open, 0);
  const Bytes file = romkit::read_file(path);
  // A 54-byte header, 32 colours of 4 bytes and 48 x 56 one-byte pixels: 54 + 128 + 2688 = 2870.
  // The pixels therefore start at 54 + 128 = 182.
  ASSERT_EQ(file.size(), 2870u);
  EXPECT_TRUE(harness::same_bytes(file, expected));
  EXPECT_EQ(workspace.bitmap_header.pixel_offset, 182u);
  EXPECT_EQ(workspace.bitmap_header.colours_used, 32u);
}

TEST_F(BitmapWriter, ReplacesALongerFileWhole) {
  const std::string path = (dir / "00.bmp").string();
  // Longer than the 2870 bytes of a bitmap, so a writer that did not truncate would leave a tail
  // of 0xCC.
  romkit::write_file(path, Bytes(10000, 0xCC));
  fill(5);
  write_portrait_bitmap(path.c_str());
  EXPECT_TRUE(harness::same_bytes(romkit::read_file(path), expected));
  write_portrait_bitmap(path.c_str());
  EXPECT_TRUE(harness::same_bytes(romkit::read_file(path), expected)) << "the same workspace gives the same file";
}

TEST_F(BitmapWriter, UncreatableFileEndsTheProcess) {
  const std::string path = (dir / "missing" / "00.bmp").string();
  EXPECT_EXIT(write_portrait_bitmap(path.c_str()), ::testing::ExitedWithCode(73), "");
}

}  // namespace
