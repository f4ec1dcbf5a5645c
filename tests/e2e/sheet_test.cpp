// "/sheet": one picture of every slot, as a real decoder sees it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "pictures.h"
#include "portrait_rom.h"
#include "tool_test.h"

namespace {

namespace fs = std::filesystem;
using romkit::Bytes;

// The grid: 10 cells across, 17 down, each 104 x 138: the portrait at twice
// its size 4 pixels in, the slot number under it from row 120 to 133; then
// the key, 24 rows.
constexpr int columns = 10, cell_width = 104, cell_height = 138;
constexpr int sheet_width = 1040, sheet_height = 2370, key_top = 2346;

// A portrait as the sheet shows it: as the game shows it, but entry 0 (which
// the console does not draw) a checkerboard, as the page draws it: squares
// of 4 of the portrait's pixels, 0x9A and 0x5F.
pictures::Rgb checker(std::size_t x, std::size_t y) {
  const std::uint8_t v = (((x >> 2) + (y >> 2)) & 1) != 0 ? 0x9A : 0x5F;
  return {v, v, v};
}
pictures::RgbPicture on_sheet(const Bytes& rom, std::size_t offset) {
  auto shown = pictures::shown_at(rom, offset);
  const auto entries = romkit::picture_from_tiles(
      Bytes(rom.begin() + static_cast<long>(offset), rom.begin() + static_cast<long>(offset + romkit::portrait_bytes)));
  for (std::size_t y = 0; y < 56; ++y) {
    for (std::size_t x = 0; x < 48; ++x) {
      if (entries[y][x] == 0) shown[y][x] = checker(x, y);
    }
  }
  return shown;
}

// The decoded picture: rows from the top down, three bytes a pixel, no padding. `at` does not
// check its range, so a test must check the sizes before it reads pixels.
struct Sheet {
  int width = 0, height = 0;
  std::string rgb;
  pictures::Rgb at(int x, int y) const {
    // In a sheet 1,040 wide, pixel (1, 2) starts at byte 3 * (2 * 1040 + 1) = 6243.
    const std::size_t i = 3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x));
    return {static_cast<std::uint8_t>(rgb[i]), static_cast<std::uint8_t>(rgb[i + 1]), static_cast<std::uint8_t>(rgb[i + 2])};
  }
};

class ContactSheet : public ToolTest {
 protected:
  // Has PIL decode portraits.png and returns the pixels. Without Python, or when decoding fails,
  // the sheet comes back with size 0 and no pixels, which the callers' size checks then catch.
  Sheet decoded() {
    const std::string python = harness::python_with_pil();
    Sheet sheet;
    if (python.empty()) return sheet;
    // The script prints the size as a line of text, then the raw pixels. The flush keeps that
    // order, since the text layer has a buffer of its own above the binary stream.
    const auto out = harness::run_program(
        python, {"-c",
                 "import sys\nfrom PIL import Image\nim = Image.open('portraits.png')\n"
                 "sys.stdout.write('%d %d\\n' % im.size); sys.stdout.flush()\n"
                 "sys.stdout.buffer.write(im.convert('RGB').tobytes())\n"},
        dir.path());
    // Pixel bytes may also have the value of a newline, but the first one always ends the size
    // line.
    const std::size_t line = out.out.find('\n');
    if (out.status != 0 || line == std::string::npos) {
      ADD_FAILURE() << "PIL could not decode the sheet: " << out.err;
      return sheet;
    }
    std::sscanf(out.out.c_str(), "%d %d", &sheet.width, &sheet.height);
    sheet.rgb = out.out.substr(line + 1);
    return sheet;
  }
};

TEST_F(ContactSheet, EverySlotInItsCell) {
  REQUIRE_TOOL(harness::python_with_pil(), "Python's PIL (Debian's python3-pil)");
  const Bytes rom = portrait_rom::image();
  write_rom(rom);
  const auto result = run({"/sheet", "rom_name.sfc"});
  EXPECT_EQ(result.out, "Contact sheet of every portrait written to portraits.png\n");
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(harness::same_bytes(read_rom(), rom)) << "the image is only read";
  EXPECT_FALSE(fs::exists(dir / "portraits"));

  const Sheet sheet = decoded();
  ASSERT_EQ(sheet.width, sheet_width);
  ASSERT_EQ(sheet.height, sheet_height);
  ASSERT_EQ(sheet.rgb.size(), 3u * sheet_width * sheet_height);
  std::set<pictures::Rgb> empty_cell_colours;
  int checkered = 0;
  for (const auto& s : portrait_rom::slots) {
    const int left = s.slot % columns * cell_width, top = s.slot / columns * cell_height;
    if (s.fits) {
      const auto shown = on_sheet(rom, s.offset);
      for (const auto& row : shown) checkered += static_cast<int>(std::count(row.begin(), row.end(), checker(0, 0)));
      int wrong = 0;
      for (int y = 0; y < 112; ++y) {
        for (int x = 0; x < 96; ++x) wrong += sheet.at(left + 4 + x, top + 4 + y) != shown[static_cast<std::size_t>(y / 2)][static_cast<std::size_t>(x / 2)];
      }
      EXPECT_EQ(wrong, 0) << "slot " << s.slot << ": every pixel twice its size";
    } else {
      std::set<pictures::Rgb> colours;
      for (int y = 0; y < 112; ++y) {
        for (int x = 0; x < 96; ++x) colours.insert(sheet.at(left + 4 + x, top + 4 + y));
      }
      EXPECT_EQ(colours.size(), 2u) << "slot " << s.slot << ": a grey cell and its cross";
      EXPECT_NE(sheet.at(left + 4, top + 4), sheet.at(left + 4 + 48, top + 4)) << "slot " << s.slot << ": crossed";
      empty_cell_colours.insert(colours.begin(), colours.end());
    }
  }
  EXPECT_EQ(empty_cell_colours.size(), 2u) << "every empty cell marked alike";
  EXPECT_GT(checkered, 0) << "entry 0 shown somewhere";
  // The key: the checkerboard's square, both its shades, and words beside it.
  std::set<pictures::Rgb> swatch, words;
  for (int y = key_top; y < sheet_height; ++y) {
    for (int x = 8; x < 24; ++x) swatch.insert(sheet.at(x, y));
    for (int x = 32; x < 500; ++x) words.insert(sheet.at(x, y));
  }
  EXPECT_TRUE(swatch.count(checker(0, 0)) == 1 && swatch.count(checker(4, 0)) == 1) << "the key's checkerboard";
  EXPECT_EQ(words, (std::set<pictures::Rgb>{{0x30, 0x30, 0x30}, {0xF0, 0xF0, 0xF0}})) << "the key's words";
  // The labels: light text on the background, a different one in each cell.
  std::set<std::string> labels;
  for (int slot : {0, 1, 10, 169}) {
    const int left = slot % columns * cell_width, top = slot / columns * cell_height;
    std::string label;
    for (int y = 120; y < 134; ++y) {
      for (int x = 0; x < cell_width; ++x) label += sheet.at(left + x, top + y)[0] > 0xC0 ? '#' : '.';
    }
    EXPECT_NE(label.find('#'), std::string::npos) << "slot " << slot << " has its number";
    labels.insert(label);
  }
  EXPECT_EQ(labels.size(), 4u);
}

// One empty cell to the pixel (slot 0x2F, which the test image leaves at
// address 0): margins, the grey box crossed corner to corner two pixels thick,
// and the label "2F" in 5 x 7 glyphs at twice their size, centred.
TEST_F(ContactSheet, AnEmptyCellAndItsLabelPixelForPixel) {
  REQUIRE_TOOL(harness::python_with_pil(), "Python's PIL (Debian's python3-pil)");
  const Bytes rom = portrait_rom::image();
  write_rom(rom);
  ASSERT_EQ(run({"/sheet", "rom_name.sfc"}).status, 0);
  const Sheet sheet = decoded();
  ASSERT_EQ(sheet.rgb.size(), 3u * sheet_width * sheet_height);
  const char* const two[7] = {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"};
  const char* const eff[7] = {"#####", "#....", "#....", "####.", "#....", "#....", "#...."};
  constexpr pictures::Rgb background = {0x30, 0x30, 0x30}, fill = {0x58, 0x58, 0x58}, cross = {0x98, 0x98, 0x98},
                          text = {0xF0, 0xF0, 0xF0};
  const int slot = 0x2F, left = slot % columns * cell_width, top = slot / columns * cell_height;
  for (int y = 0; y < cell_height; ++y) {
    for (int x = 0; x < cell_width; ++x) {
      pictures::Rgb expected = background;
      if (x >= 4 && x < 100 && y >= 4 && y < 116) {
        const int bx = x - 4, along = (y - 4) * 96 / 112;  // the diagonals' column in this row
        const bool on_cross = bx == along || bx == along - 1 || 95 - bx == along || 95 - bx == along - 1;
        expected = on_cross ? cross : fill;
      }
      const int lx = (x - 41) / 2, ly = (y - 120) / 2;  // the label's 22 x 14 pixels start at 41, 120
      if (x >= 41 && x < 63 && y >= 120 && y < 134 && lx != 5) {
        if ((lx < 5 ? two[ly][lx] : eff[ly][lx - 6]) == '#') expected = text;
      }
      ASSERT_EQ(sheet.at(left + x, top + y), expected) << "x " << x << ", y " << y << " of the cell";
    }
  }
  // A portrait's cell: its bottom row doubled at rows 114 and 115, then margin.
  const auto shown = on_sheet(rom, 0x0C0000);
  for (int x = 0; x < 96; ++x) {
    EXPECT_EQ(sheet.at(4 + x, 115), shown[55][static_cast<std::size_t>(x / 2)]) << "x " << x;
    EXPECT_EQ(sheet.at(4 + x, 116), background) << "x " << x << ": the margin under the portrait";
  }
}

TEST_F(ContactSheet, AnImageThatIsRefusedLeavesNoSheet) {
  auto result = run({"/sheet", "missing.sfc"});
  EXPECT_EQ(result.out, "ERROR: Cannot open rom file missing.sfc\n");
  EXPECT_EQ(result.status, 66);
  // An image 512 bytes over the full size is what the tool takes for one with a header.
  write_rom(romkit::blank_rom(romkit::full_rom_size + 512));
  result = run({"/sheet", "rom_name.sfc"});
  EXPECT_EQ(result.out, "ERROR: Header detected, please remove first 512 bytes of rom_name.sfc\n");
  EXPECT_EQ(result.status, 65);
  // Directory order is unspecified, so the names are compared as a set; any extra file, whatever
  // its name, fails the test.
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir.path())) left.insert(entry.path().filename().string());
  EXPECT_EQ(left, std::set<std::string>{"rom_name.sfc"}) << "no sheet, no temporary file";
}

TEST_F(ContactSheet, FailuresToWriteIt) {
  write_rom(portrait_rom::image());
  // A directory under the sheet's name makes it impossible to create the file there.
  fs::create_directory(dir / "portraits.png");
  auto result = run({"/sheet", "rom_name.sfc"});
  EXPECT_EQ(result.out, "ERROR: Cannot create contact sheet portraits.png\n");
  EXPECT_EQ(result.status, 73);
  if (harness::windows_tool()) return;  // a FIFO and a file-size limit are POSIX only
  fs::remove(dir / "portraits.png");
  // A FIFO in its place is never opened, nor replaced.
  ASSERT_EQ(mkfifo((dir / "portraits.png").c_str(), 0644), 0);
  // Guards against a hang, should the tool open the FIFO and wait for a reader.
  harness::RunOptions bounded;
  bounded.timeout_seconds = 10;
  result = run({"/sheet", "rom_name.sfc"}, bounded);
  EXPECT_EQ(result.out, "ERROR: Cannot create contact sheet portraits.png\n");
  EXPECT_EQ(result.status, 73);
  EXPECT_TRUE(fs::is_fifo(dir / "portraits.png"));
  fs::remove(dir / "portraits.png");
  // Contents that are easy to recognise, to show that a failed write does not touch the sheet
  // already there.
  const Bytes earlier = harness::bytes_of("an earlier contact sheet");
  romkit::write_file(dir / "portraits.png", earlier);
  harness::RunOptions limited;
  // The limit is a few kilobytes, too little for the sheet, so creating the file works but writing
  // it fails. `exec` puts the tool in the shell's place with the limit in force. Passing the limit
  // raises SIGXFSZ, which by default ends the process, so status 74 also shows that the tool lived
  // to report the failure.
  limited.shell = "ulimit -f 4; exec \"$@\"";
  result = run({"/sheet", "rom_name.sfc"}, limited);
  EXPECT_EQ(result.out, "ERROR: Cannot write contact sheet portraits.png\n");
  EXPECT_EQ(result.status, 74);
  EXPECT_TRUE(harness::same_bytes(romkit::read_file(dir / "portraits.png"), earlier)) << "the earlier sheet as it was";
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir.path())) left.insert(entry.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"portraits.png", "rom_name.sfc"})) << "no cut file left behind";
}

}  // namespace
