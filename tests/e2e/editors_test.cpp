// The round trip through the image tools users edit the portraits with: the
// dump's bitmap is changed and saved by a real editor, inserted, and the
// portrait the image then holds is compared pixel by pixel with the edit.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "pictures.h"
#include "portrait_rom.h"
#include "tool_test.h"

namespace {

using portrait_rom::portrait_file;
using portrait_rom::portrait_name;
using romkit::Bytes;

using pictures::Rgb;
using pictures::RgbPicture;
using pictures::rgb_of;
using pictures::rgb_text;
using pictures::same_picture;
using pictures::shown;

// Slot and offset must name the same portrait: the expected colours come from the slot's data,
// while the result is read back from the image at the offset, so moving slot 0 in the sample image
// means changing both.
constexpr int edited_slot = 0;
constexpr std::size_t edited_offset = 0x0C0000;
// 5 bits a component keep only multiples of 8: 248 is 31 * 8 and 8 is 1 * 8, so nothing is rounded
// away.
constexpr Rgb new_colour = {248, 0, 8};  // on the SNES grid: exact after the insert
// With both ends counted the rectangle is 9 x 6 pixels (x 2 to 10, y 3 to 8); the Python scripts
// add 1 to the right and bottom bounds because range() leaves its end out.
constexpr int rect_left = 2, rect_top = 3, rect_right = 10, rect_bottom = 8;  // inclusive

// The casts keep the comparison with the int bounds signed. (10, 8) is still inside, (11, 8) is
// not.
bool in_rect(std::size_t x, std::size_t y) {
  return static_cast<int>(x) >= rect_left && static_cast<int>(x) <= rect_right && static_cast<int>(y) >= rect_top &&
         static_cast<int>(y) <= rect_bottom;
}

// Each test changes slot 0's dumped file with an outside program, runs the insert, and compares
// inserted_portrait() with a picture worked out separately: edited_by_colour() where the edit can
// be predicted, or shown_by_file() where only the saved file tells which colours the editor chose.
class Editors : public ToolTest {
 protected:
  // A failed ASSERT here makes googletest skip the test body, so no editor runs on a missing
  // bitmap. The expected data is taken from the sample ROM and not from the dumped file, which
  // keeps it independent of the tool.
  void SetUp() override {
    write_rom(portrait_rom::image());
    ASSERT_EQ(run({"/dump", "rom_name.sfc"}).status, 0);
    data = portrait_rom::portrait_bytes_of(edited_slot);
    before = shown(data);
  }
  // Reads the image from disk at each call, so it shows the insert's result only when called after
  // the run.
  RgbPicture inserted_portrait() {
    const Bytes rom = read_rom();
    return shown(Bytes(rom.begin() + edited_offset, rom.begin() + edited_offset + romkit::portrait_bytes));
  }
  // Every pixel of colour entry 7 becomes the new colour, then the rectangle
  // is filled with the colour of entry 5: by colour value, as an editor sees it.
  RgbPicture edited_by_colour() const {
    // The two colours are taken from the untouched data, and the rectangle is filled after the
    // recolouring, so a pixel of entry 7 inside it ends as entry 5's colour. A pixel of another
    // entry with entry 7's colour changes too, as it would under -opaque.
    const Rgb seven = rgb_of(data, 7), five = rgb_of(data, 5);
    RgbPicture out = before;
    for (std::size_t y = 0; y < 56; ++y) {
      for (std::size_t x = 0; x < 48; ++x) {
        if (out[y][x] == seven) out[y][x] = new_colour;
        if (in_rect(x, y)) out[y][x] = five;
      }
    }
    return out;
  }
  // ImageMagick applies its arguments from left to right: the first -fill serves -opaque, the
  // second serves -draw, the same order as in edited_by_colour(). The list ends without an output
  // name, so each test can add its own compression setting and format prefix.
  std::vector<std::string> imagemagick_edit() const {
    char rect[64];
    std::snprintf(rect, sizeof rect, "rectangle %d,%d %d,%d", rect_left, rect_top, rect_right, rect_bottom);
    return {portrait_file(edited_slot), "-fill", rgb_text(new_colour), "-opaque",
            rgb_text(rgb_of(data, 7)), "-fill", rgb_text(rgb_of(data, 5)),
            "-draw", rect, "-type", "palette"};
  }
  // Runs in the test's folder, because portrait_file() gives paths relative to it.
  harness::RunResult edit_with(const std::string& program, std::vector<std::string> args) {
    return harness::run_program(program, args, dir.path());
  }
  // The decoder here is ImageMagick, not the tool under test, so a misreading by the tool's own
  // bitmap reader can't hide in the expected picture. It reads the file as it stands, so call it
  // after the edit.
  RgbPicture shown_by_file(const std::string& convert) {
    return pictures::shown_by_file(convert, portrait_file(edited_slot), dir.path());
  }
  // Slot 0's tiles and palette before any edit; the colours of entries 5 and 7 are looked up here.
  Bytes data;
  // The same portrait as pixels, the base on which the expected edits are drawn.
  RgbPicture before;
};

TEST_F(Editors, ImageMagickDefaultBmpWithItsLargeHeader) {
  const std::string convert = harness::imagemagick_convert();
  REQUIRE_TOOL(convert, "ImageMagick (Debian's imagemagick)");
  auto args = imagemagick_edit();
  args.insert(args.end(), {"-compress", "none", portrait_file(edited_slot)});
  ASSERT_EQ(edit_with(convert, args).status, 0);
  const Bytes file = romkit::read_file(dir / portrait_file(edited_slot));
  // Byte 14 is the low byte of the information header's size. The check makes sure that the large
  // header is really what the insert is given.
  ASSERT_EQ(file[14], 124) << "ImageMagick's default BMP carries a 124-byte information header";
  const auto result = run({"/insert", "rom_name.sfc"});
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_EQ(result.out.find(" colors"), std::string::npos) << "its table of 256 leaves no colour out: " << result.out;
  EXPECT_TRUE(same_picture(inserted_portrait(), edited_by_colour()));
}

TEST_F(Editors, ImageMagickBmp3) {
  const std::string convert = harness::imagemagick_convert();
  REQUIRE_TOOL(convert, "ImageMagick (Debian's imagemagick)");
  auto args = imagemagick_edit();
  // The BMP3: prefix makes ImageMagick write the older 40-byte information header.
  args.insert(args.end(), {"-compress", "none", "BMP3:" + portrait_file(edited_slot)});
  ASSERT_EQ(edit_with(convert, args).status, 0);
  const Bytes file = romkit::read_file(dir / portrait_file(edited_slot));
  ASSERT_EQ(file[14], 40);
  // Bytes 10 and 11 are the low half of the pixel data's offset, low byte first: 14 for the file
  // header + 40 + 256 * 4 = 1078.
  ASSERT_EQ(file[10] | file[11] << 8, 1078) << "a 256-entry colour table before the pixels";
  const auto result = run({"/insert", "rom_name.sfc"});
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_TRUE(same_picture(inserted_portrait(), edited_by_colour()));
}

TEST_F(Editors, ImageMagickWithoutCompressNoneIsRefused) {
  const std::string convert = harness::imagemagick_convert();
  REQUIRE_TOOL(convert, "ImageMagick (Debian's imagemagick)");
  auto args = imagemagick_edit();
  // Only the output name is added; with no "-compress none" the palette bitmap is saved run-length
  // encoded.
  args.push_back(portrait_file(edited_slot));
  ASSERT_EQ(edit_with(convert, args).status, 0);
  // Taken just before the insert, so the comparison at the end shows that the refusal came before
  // any write to the image.
  const Bytes rom_before = read_rom();
  const auto result = run({"/insert", "rom_name.sfc"});
  EXPECT_EQ(result.out, "ERROR: " + portrait_name(0) + " appears to be a compressed bitmap, no compression plz\n");
  EXPECT_EQ(result.status, 65);
  EXPECT_TRUE(harness::same_bytes(read_rom(), rom_before));
}

TEST_F(Editors, PilPaletteImage) {
  const std::string python = harness::python_with_pil();
  REQUIRE_TOOL(python, "Python's PIL (Debian's python3-pil)");
  char script[1024];
  // The palette is a flat list of three components an entry, so entry 7 is pal[21:24]. The
  // rectangle is drawn by setting index 5, which leaves the table alone.
  std::snprintf(script, sizeof script,
                "import sys\nfrom PIL import Image\n"
                "im = Image.open(sys.argv[1]); im.load(); assert im.mode == 'P'\n"
                "for y in range(%d, %d):\n  for x in range(%d, %d): im.putpixel((x, y), 5)\n"
                "pal = im.getpalette(); pal[21:24] = [%u, %u, %u]; im.putpalette(pal)\n"
                "im.save(sys.argv[1], 'BMP')\n",
                rect_top, rect_bottom + 1, rect_left, rect_right + 1, new_colour[0], new_colour[1], new_colour[2]);
  const auto edit = edit_with(python, {"-c", script, portrait_file(edited_slot)});
  ASSERT_EQ(edit.status, 0) << edit.err;
  const auto result = run({"/insert", "rom_name.sfc"});
  EXPECT_EQ(result.status, 0) << result.out;
  // PIL edits by palette index: entry 7 itself changes colour.
  const auto picture = romkit::picture_from_tiles(data);
  RgbPicture expected = before;
  for (std::size_t y = 0; y < 56; ++y) {
    for (std::size_t x = 0; x < 48; ++x) {
      // The rectangle is tested first, since its pixels were given index 5 whatever they held.
      // Unlike edited_by_colour(), this leaves pixels of another entry alone even if it has entry
      // 7's colour.
      const int index = in_rect(x, y) ? 5 : picture[y][x];
      expected[y][x] = index == 7 ? new_colour : rgb_of(data, index);
    }
  }
  EXPECT_TRUE(same_picture(inserted_portrait(), expected));
}

// Editors that put the portrait's colours above entry 31 of the colour table:
// the colours are moved into the game's 32 entries and every pixel shows the
// colour the file gives it, or the file is refused when it has too many.
const std::string moved_warning = "WARNING: " + portrait_name(edited_slot) +
                                  " uses colour-table entries above 31; its colours were moved into entries 0 to 31\n";

// Also made of multiples of 8, and unlike new_colour, so that a mix-up of the two added entries
// would show.
constexpr Rgb second_new_colour = {8, 248, 0};
// The second rectangle spans x 20 to 28, clear of the first and inside the 48-pixel width.
constexpr int rect2_left = 20;  // a second rectangle, the same size, further right

// PIL drawing with colours it adds after the portrait's 32 entries.
TEST_F(Editors, PilDrawingNewColoursAfterEntry31) {
  const std::string python = harness::python_with_pil();
  const std::string convert = harness::imagemagick_convert();
  REQUIRE_TOOL(python, "Python's PIL (Debian's python3-pil)");
  REQUIRE_TOOL(convert, "ImageMagick (Debian's imagemagick)");
  struct Edit {
    const char* what;
    const char* prepare;  // Python on im before the new colours are drawn
  };
  // Both edits make room for two more colours. The first moves the pixels of entries 7 and 9 to 5.
  // The second moves those of 31 to 30 and gives entry 26 (bytes 78 to 80) the colour of entry 15
  // (bytes 45 to 47), so a place is gained only if equal colours are merged.
  const Edit edits[] = {
      {"two new colours at 32 and 33, entries 7 and 9 left unused",
       "im.putdata([5 if p in (7, 9) else p for p in im.getdata()])\n"},
      {"two new colours at 32 and 33; one free entry (31) and entry 26 the same colour as 15",
       "im.putdata([30 if p == 31 else p for p in im.getdata()])\n"
       "pal = im.getpalette(); pal[78:81] = pal[45:48]; im.putpalette(pal[:96])\n"},
  };
  for (const auto& e : edits) {
    // The previous pass changed both the image and the bitmap, so each edit starts from a fresh
    // image and a new dump.
    write_rom(portrait_rom::image());
    ASSERT_EQ(run({"/dump", "rom_name.sfc"}).status, 0);
    char script[2048];
    // Cutting the palette to 96 bytes, 32 entries of three, puts the six added bytes at entries 32
    // and 33; behind a longer table they would land at higher indices. The second rectangle is the
    // first shifted by 20 - 2 = 18.
    std::snprintf(script, sizeof script,
                  "import sys\nfrom PIL import Image\n"
                  "im = Image.open(sys.argv[1]); im.load()\n%s"
                  "im.putpalette(im.getpalette()[:96] + [%u, %u, %u, %u, %u, %u])\n"
                  "for y in range(%d, %d):\n"
                  "  for x in range(%d, %d): im.putpixel((x, y), 32); im.putpixel((x + %d, y), 33)\n"
                  "im.save(sys.argv[1], 'BMP')\n",
                  e.prepare, new_colour[0], new_colour[1], new_colour[2], second_new_colour[0],
                  second_new_colour[1], second_new_colour[2], rect_top, rect_bottom + 1, rect_left, rect_right + 1,
                  rect2_left - rect_left);
    const auto edit = edit_with(python, {"-c", script, portrait_file(edited_slot)});
    ASSERT_EQ(edit.status, 0) << e.what << ": " << edit.err;
    const auto result = run({"/insert", "rom_name.sfc"});
    EXPECT_EQ(result.status, 0) << e.what << ": " << result.out;
    EXPECT_NE(result.out.find(moved_warning + "inserting " + portrait_name(edited_slot)), std::string::npos)
        << e.what << ": " << result.out;
    EXPECT_TRUE(same_picture(inserted_portrait(), shown_by_file(convert))) << e.what;
    // The comparison with the file would also pass if the script had drawn nothing, so one corner
    // of each rectangle is checked for its colour.
    EXPECT_EQ(inserted_portrait()[rect_top][rect_left], new_colour) << e.what;
    EXPECT_EQ(inserted_portrait()[rect_top][rect2_left], second_new_colour) << e.what;
  }
}

TEST_F(Editors, ImageMagickRemapOntoAFixedPalette) {
  const std::string convert = harness::imagemagick_convert();
  REQUIRE_TOOL(convert, "ImageMagick (Debian's imagemagick)");
  auto args = imagemagick_edit();
  // The remap picks colours from ImageMagick's built-in web palette, so the result is compared
  // with the saved file and not with edited_by_colour(). +dither maps equal pixels to equal
  // colours instead of scattering them.
  args.insert(args.end(), {"+dither", "-remap", "netscape:", "-compress", "none", "BMP3:" + portrait_file(edited_slot)});
  ASSERT_EQ(edit_with(convert, args).status, 0);
  const auto result = run({"/insert", "rom_name.sfc"});
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_NE(result.out.find(moved_warning), std::string::npos) << result.out;
  EXPECT_TRUE(same_picture(inserted_portrait(), shown_by_file(convert)));
}

TEST_F(Editors, ImageMagickSavingMoreThan32ColoursIsRefused) {
  const std::string convert = harness::imagemagick_convert();
  REQUIRE_TOOL(convert, "ImageMagick (Debian's imagemagick)");
  // The blur mixes neighbouring pixels, which yields many in-between colours.
  ASSERT_EQ(edit_with(convert, {portrait_file(edited_slot), "-blur", "0x1", "-type", "palette", "-compress", "none",
                                portrait_file(edited_slot)})
                .status,
            0);
  const Bytes rom_before = read_rom();
  std::set<Rgb> colours;  // as the game would see them: 5 bits a component
  for (const auto& row : shown_by_file(convert)) colours.insert(row.begin(), row.end());
  // Without more than 32 colours left after the reduction to 5 bits, the file would be no case for
  // a refusal. The error line must give this same count.
  ASSERT_GT(colours.size(), 32u);
  const auto result = run({"/insert", "rom_name.sfc"});
  EXPECT_EQ(result.out, "ERROR: " +
                            portrait_name(edited_slot) + " has " + std::to_string(colours.size()) +
                            " colours; a portrait holds 32: reduce it to 32 and save it again, or let tvn /fit PICTURE NN choose them\n");
  EXPECT_EQ(result.status, 65);
  EXPECT_TRUE(harness::same_bytes(read_rom(), rom_before));
}

}  // namespace

namespace {

// A "pil" row needs its script in args[0], the one element read; a "convert" row may leave args
// empty.
struct Resave {
  const char* what;
  bool png;                 // the dump and the insert with /png
  const char* tool;         // "convert" or "pil"
  std::vector<std::string> args;  // convert: between the file and its new name; pil: the Python (im, f)
};

}  // namespace

// A portrait saved again without a change, by an editor that writes its
// colours in an order of its own (or by colour): the insert, the dry run and
// the patch all leave every byte of the image as it was.
TEST_F(ToolTest, EditorsResavesOfAnUntouchedPortraitChangeNoByte) {
  const std::string convert = harness::imagemagick_convert();
  const std::string python = harness::python_with_pil();
  REQUIRE_TOOL(convert, "ImageMagick (Debian's imagemagick)");
  REQUIRE_TOOL(python, "Python's PIL (Debian's python3-pil)");
  const Resave resaves[] = {
      {"ImageMagick's PNG", true, "convert", {}},
      {"ImageMagick's PNG24:", true, "convert", {"PNG24:"}},
      {"ImageMagick's PNG48:", true, "convert", {"PNG48:"}},
      {"ImageMagick's BMP, -type palette -compress none", false, "convert", {"-type", "palette", "-compress", "none"}},
      {"ImageMagick's BMP, -colors 32 -type palette -compress none", false, "convert",
       {"-colors", "32", "-type", "palette", "-compress", "none"}},
      {"PIL's RGB PNG", true, "pil", {"im.convert('RGB').save(f)\n"}},
      {"PIL's BMP with the colour table in reverse order", false, "pil",
       {"im.remap_palette(list(range(31, -1, -1))).save(f)\n"}},
      {"PIL's PNG with the colour table in reverse order", true, "pil",
       {"im.remap_palette(list(range(31, -1, -1))).save(f)\n"}},
  };
  // The start image has already been through a dump and insert, so a difference found later comes
  // from the editor's colour order and not from the first insert's own rewriting.
  const Bytes image = portrait_rom::round_tripped(portrait_rom::image());  // what any insert of the dump gives
  for (const auto& r : resaves) {
    SCOPED_TRACE(r.what);
    write_rom(image);
    std::vector<std::string> format;
    if (r.png) format.push_back("/png");
    // Puts /png straight after the command: {"/insert", "/bps", "rom_name.sfc"} becomes /insert
    // /png /bps rom_name.sfc. The list must not be empty, as its first element is read
    // unconditionally.
    auto with = [&](std::initializer_list<std::string> args) {
      std::vector<std::string> all = {*args.begin()};
      all.insert(all.end(), format.begin(), format.end());
      all.insert(all.end(), args.begin() + 1, args.end());
      return all;
    };
    ASSERT_EQ(run(with({"/dump", "rom_name.sfc"})).status, 0);
    const std::string file = portrait_file(edited_slot, r.png ? "png" : "bmp");
    const Bytes dumped = romkit::read_file(dir / file);
    harness::RunResult edit;
    if (std::string(r.tool) == "convert") {
      std::vector<std::string> args = {file};
      args.insert(args.end(), r.args.begin(), r.args.end());
      // A last argument that ends in a colon is a format prefix and must be joined to the output
      // name, as in "PNG24:" + file. With no arguments of its own the row's last element is the
      // input name, so the file is simply named again as output.
      if (!args.back().empty() && args.back().back() == ':') {
        args.back() += file;
      } else {
        args.push_back(file);
      }
      edit = harness::run_program(convert, args, dir.path());
    } else {
      // im.load() reads the pixels before save() opens the same path for writing.
      edit = harness::run_program(
          python, {"-c", "import sys\nfrom PIL import Image\nf = sys.argv[1]\nim = Image.open(f); im.load()\n" + r.args[0], file},
          dir.path());
    }
    ASSERT_EQ(edit.status, 0) << edit.err;
    // An identical file would make the rest of the pass prove nothing about the editor's own
    // ordering.
    ASSERT_NE(romkit::read_file(dir / file), dumped) << "the editor wrote the file its own way";

    // The check and the patch run before the real insert, so the comparison after them shows that
    // neither wrote to the image.
    const auto checked = run(with({"/check", "rom_name.sfc"}));
    EXPECT_EQ(checked.status, 0) << checked.out;
    const auto patched = run(with({"/insert", "/bps", "rom_name.sfc"}));
    EXPECT_EQ(patched.status, 0) << patched.out;
    EXPECT_NE(patched.out.find("Patch of 0 changed portraits written to rom_name.bps\n"), std::string::npos) << patched.out;
    EXPECT_TRUE(harness::same_bytes(read_rom(), image));
    const auto inserted = run(with({"/insert", "rom_name.sfc"}));
    EXPECT_EQ(inserted.status, 0) << inserted.out;
    EXPECT_TRUE(harness::same_bytes(read_rom(), image));
    // The count takes in all the dumped portraits, not just the resaved one.
    EXPECT_TRUE(checked.out.ends_with("Checked: 5 ready to insert, 0 refused\n"));
  }
}
