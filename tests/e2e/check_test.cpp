// "/check": the insert as a dry run. It lists every slot's problem, ends with
// the status the insert would end with, and changes no file, not even a
// modification time.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bitmap_builder.h"
#include "portrait_rom.h"
#include "tool_test.h"

namespace {

namespace fs = std::filesystem;
using portrait_rom::insert_console;
using portrait_rom::portrait_file;
using portrait_rom::portrait_name;
using romkit::Bytes;

// What must stay the same for one file: its contents and its modification time.
struct FileState {
  Bytes bytes;
  fs::file_time_type modified;
};

class Check : public ToolTest {
 protected:
  // The check reads the portrait files, so a dump has to create them first. Tests then damage or
  // remove some of them.
  void SetUp() override {
    write_rom(portrait_rom::image());
    ASSERT_EQ(run({"/dump", "rom_name.sfc"}).status, 0);
  }
  // Every file's bytes and time, the times first set well into the past so
  // that any write shows.
  std::map<std::string, FileState> snapshot() {
    // Keyed by path and taken over the whole test folder, so the ROM image is covered as well as
    // the portraits.
    std::map<std::string, FileState> files;
    const auto long_ago = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
    for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
      if (!entry.is_regular_file()) continue;
      fs::last_write_time(entry.path(), long_ago);
      // The time is read back, not copied from long_ago, because a file system may store it more
      // coarsely than the clock gives it.
      files[entry.path().string()] = {romkit::read_file(entry.path()), fs::last_write_time(entry.path())};
    }
    return files;
  }
  // The time comparison catches a file rewritten with identical bytes, which the byte comparison
  // alone would miss.
  void expect_unchanged(const std::map<std::string, FileState>& before) {
    for (const auto& [path, state] : before) {
      EXPECT_TRUE(harness::same_bytes(romkit::read_file(path), state.bytes)) << path;
      EXPECT_TRUE(fs::last_write_time(path) == state.modified) << path << " was written to";
    }
  }
};

TEST_F(Check, ListsEveryRefusalAndChangesNothing) {
  // Slot 2: the wrong size; slot 10: a folder in the file's place; slot 168:
  // a colour at entry 32, which changes the portrait; slot 169: no file.
  romkit::BitmapFields narrow;
  narrow.width = 40;
  narrow.colour_table = romkit::distinct_colour_table(32);
  narrow.pixels = romkit::random_pixels(2);
  romkit::write_file(dir / portrait_file(2), romkit::build_bitmap(narrow));
  fs::remove(dir / portrait_file(10));
  fs::create_directory(dir / portrait_file(10));
  romkit::BitmapFields recoloured;
  recoloured.colours_used = 33;
  recoloured.colour_table = romkit::distinct_colour_table(33);
  recoloured.pixels = Bytes(2688, 3);
  recoloured.pixels[0] = 32;
  romkit::write_file(dir / portrait_file(168), romkit::build_bitmap(recoloured));
  fs::remove(dir / portrait_file(169));
  const auto before = snapshot();

  const auto result = run({"/check", "rom_name.sfc"});
  EXPECT_EQ(result.out, insert_console(false, 0, 2, true) + "ERROR: bitmap must be 48 pixels wide by 56 pixels tall (" +
                            portrait_name(2) + ")\n" + insert_console(false, 3, 10, true) +
                            "ERROR: Cannot open bitmap image file " + portrait_name(10) + "\n" +
                            insert_console(false, 11, 168, true) +
                            "WARNING: " + portrait_name(168) +
                            " uses colour-table entries above 31; its colours were moved into entries 0 to 31\n" +
                            portrait_name(168) + " changes the portrait at ROM file location 0x100000\n" +
                            "1 slot has no file in portraits: it keeps the portrait the image holds\n"
                            "Checked: 2 ready to insert, 2 refused\n");
  EXPECT_EQ(result.status, 65) << "the status of the first refusal, as the insert would end";
  expect_unchanged(before);

  fs::remove(dir / portrait_file(2));  // now the first refusal is the folder
  EXPECT_EQ(run({"/check", "/m", "rom_name.sfc"}).status, 66);
}

TEST_F(Check, ACleanFolderPassesAndTheInsertThenSucceeds) {
  const auto before = snapshot();
  const auto result = run({"/check", "rom_name.sfc"});
  EXPECT_EQ(result.out, insert_console(false, 0, 170, true) + "Checked: 5 ready to insert, 0 refused\n");
  EXPECT_EQ(result.status, 0);
  expect_unchanged(before);
  // Runs last because a real insert may change the image, which would spoil the comparison above.
  EXPECT_EQ(run({"/insert", "rom_name.sfc"}).status, 0);
}

// Every file refused, under an open-file limit a kept descriptor per refused
// file would soon exhaust: each is still listed, then the summary.
TEST_F(ToolTest, EveryRefusalIsListedUnderALowOpenFileLimit) {
  SKIP_FOR_WINDOWS_TOOL("needs a POSIX open-file limit");
  write_rom(portrait_rom::full_image());
  fs::create_directory(dir / "portraits");
  harness::RunOptions limited;
  // The shell sets the limit on itself and then exec replaces it with the tool, which inherits the
  // limit. Standard input, output and error normally take three of the 12 descriptors, far too few
  // left for 155 leaked ones.
  limited.shell = "ulimit -n 12; exec \"$@\"";
  for (const char* extension : {"bmp", "png"}) {
    std::string expected;
    for (int slot = 0; slot < 170; ++slot) {
      // Slots from full_image_resident up have no picture file to check and get the compressed
      // line instead. Their address grows by 0x100 a slot: slot 155 gives 0x7E2000 + 0x9B00 =
      // 0x7EBB00.
      if (slot >= portrait_rom::full_image_resident) {
        expected += portrait_rom::compressed_line(slot, 0x7E2000u + 0x100u * static_cast<std::uint32_t>(slot));
        continue;
      }
      const std::string file = portrait_file(slot, extension), name = portrait_name(slot, extension);
      // The text has neither format's signature, so each file is opened and then refused by its
      // contents, not for being missing.
      romkit::write_file(dir / file, harness::bytes_of("not a picture"));
      expected += "ERROR: " + name + (std::string(extension) == "bmp" ? " does not appear to be a bitmap image\n"
                                                                      : " does not appear to be a PNG image\n");
    }
    const auto result = run(std::string(extension) == "bmp" ? std::vector<std::string>{"/check", "rom_name.sfc"}
                                                             : std::vector<std::string>{"/check", "/png", "rom_name.sfc"},
                            limited);
    // The BMP files of the first pass are still in the folder during the second, which must list
    // the PNG names alone.
    EXPECT_EQ(result.out, expected + "Checked: 0 ready to insert, 155 refused\n") << extension;
    EXPECT_EQ(result.status, 65) << extension;
  }
}

// Palette PNGs with too many colours, one after another in one run: each
// refusal counts its own file's colours.
TEST_F(ToolTest, EachRefusalCountsItsOwnColours) {
  const std::string python = harness::python_with_pil();
  if (python.empty()) GTEST_SKIP() << "needs Python's PIL (Debian's python3-pil)";
  write_rom(portrait_rom::image());
  ASSERT_EQ(run({"/dump", "/png", "rom_name.sfc"}).status, 0);
  // The first 33 colours in 00.png, the same and one more in 02.png.
  const auto made = harness::run_program(
      python,
      {"-c",
       "from PIL import Image\n"
       "for name, n in (('portraits/00.png', 33), ('portraits/02.png', 34)):\n"
       "  im = Image.new('P', (48, 56))\n"
       "  im.putpalette(sum(([8 * (i % 32), 8 * (i // 32), 8] for i in range(n)), []))\n"
       "  im.putdata([i % n for i in range(48 * 56)])\n"
       "  im.save(name)\n"},
      dir.path());
  ASSERT_EQ(made.status, 0) << made.err;
  const auto result = run({"/check", "/png", "rom_name.sfc"});
  for (const auto& [slot, colours] : {std::pair{0, "33"}, std::pair{2, "34"}}) {
    EXPECT_NE(result.out.find("ERROR: " + portrait_name(slot, "png") + " has " + colours +
                              " colours; a portrait holds 32: reduce it to 32 and save it again"),
              std::string::npos)
        << result.out;
  }
  EXPECT_EQ(result.status, 65);
}

}  // namespace
