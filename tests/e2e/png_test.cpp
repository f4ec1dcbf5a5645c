// PNG portraits ("/png"): the dump's files as real decoders see them, the
// round trip, and the insert of PNGs as editors save them, each pixel's
// colour checked against the file or the file refused with the image left
// alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "pictures.h"
#include "portrait_rom.h"
#include "tool_test.h"

namespace {

namespace fs = std::filesystem;
using romkit::Bytes;

// Where portrait_rom::slots places slot 0 (address 0x988000). The tests below edit slot 0's file
// and read its portrait back from this offset, so the value has to follow that table.
constexpr std::size_t slot0_offset = 0x0C0000;

// The path the tests and the helper programs open, with a forward slash whatever the tool's
// platform. Text the tool prints is matched with png_name instead, which may hold a backslash.
std::string png_file(int slot) { return portrait_rom::portrait_file(slot, "png"); }

std::string png_name(int slot) { return portrait_rom::portrait_name(slot, "png"); }

// The chunk types of a PNG file, in order.
std::vector<std::string> chunks_of(const Bytes& file) {
  // The walk starts after the 8-byte signature, which it does not check, and a file of fewer than
  // 16 bytes gives an empty list. A chunk whose data is cut short is still listed, because its
  // length and type are all that is read.
  std::vector<std::string> types;
  for (std::size_t at = 8; at + 8 <= file.size();) {
    // PNG lengths are big-endian. The top byte is widened before its shift, since as a plain int a
    // value of 0x80 or more would be shifted into the sign bit.
    const std::size_t length = static_cast<std::size_t>(file[at]) << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3];
    types.emplace_back(file.begin() + static_cast<long>(at + 4), file.begin() + static_cast<long>(at + 8));
    // Twelve bytes surround the data: length, type and CRC, four each. IHDR at 8 with its 13 bytes
    // of data leads to the next chunk at 8 + 12 + 13 = 33.
    at += 12 + length;
  }
  return types;
}

// Each test starts from a freshly written image and the PNGs dumped from it, so a test may spoil
// its files without touching another's. The ASSERT in SetUp keeps a test's body from running on
// files a failed dump did not write.
class Png : public ToolTest {
 protected:
  void SetUp() override {
    original = portrait_rom::image();
    write_rom(original);
    const auto dumped = run({"/dump", "/png", "rom_name.sfc"});
    ASSERT_EQ(dumped.status, 0) << dumped.out;
  }
  // Hands the image back unchanged, so a comparison with it asks for every byte of the ROM, bit 15
  // of the colour words included, and not just for the same colours.
  Bytes round_tripped() const { return portrait_rom::round_tripped(original); }
  Bytes original;
};

TEST_F(Png, DumpWritesIndexedPngsThatDecodeToTheBitmapsColours) {
  const std::string convert = harness::imagemagick_convert();
  const std::string python = harness::python_with_pil();
  REQUIRE_TOOL(convert, "ImageMagick (Debian's imagemagick)");
  REQUIRE_TOOL(python, "Python's PIL (Debian's python3-pil)");
  ASSERT_EQ(run({"/dump", "rom_name.sfc"}).status, 0);  // the BMPs beside the PNGs
  for (const auto& s : portrait_rom::slots) {
    // A portrait that is in RAM, maps to offset 0 or runs past the end of the image must leave no
    // file at all, not even an empty one.
    if (!s.fits) {
      EXPECT_FALSE(fs::exists(dir / png_file(s.slot))) << s.slot;
      continue;
    }
    const Bytes file = romkit::read_file(dir / png_file(s.slot));
    // The list is compared whole, so an added chunk, such as a tRNS or a gamma, fails as surely as
    // a missing one, and so does image data split over two IDATs.
    EXPECT_EQ(chunks_of(file), (std::vector<std::string>{"IHDR", "PLTE", "IDAT", "IEND"})) << s.slot;
    // IHDR's data starts at 16, after the signature (8), the length (4) and the type (4), and is
    // 13 bytes long.
    const Bytes ihdr(file.begin() + 16, file.begin() + 29);
    EXPECT_EQ(ihdr, (Bytes{0, 0, 0, 48, 0, 0, 0, 56, 8, 3, 0, 0, 0})) << "8-bit indexed 48 x 56, not interlaced";
    // PLTE starts at 8 + 8 + 13 + 4 = 33, and the 3 picks the low byte of its big-endian length:
    // 32 entries of 3 bytes are 96.
    EXPECT_EQ(file[8 + 8 + 13 + 4 + 3], 96) << "a 32-entry PLTE";
    // Comparing what ImageMagick shows proves the colours only. A palette in another order with
    // its indices changed to match would pass here, which is why PIL compares indices and palette
    // afterwards.
    const auto bmp = pictures::shown_by_file(convert, portrait_rom::portrait_file(s.slot), dir.path());
    EXPECT_TRUE(pictures::same_picture(pictures::shown_by_file(convert, png_file(s.slot), dir.path()), bmp)) << s.slot;
    // PIL: the indices and the palette are the BMP's own.
    const auto pil = harness::run_program(
        python, {"-c",
                 "import sys\nfrom PIL import Image\n"
                 "p, b = Image.open(sys.argv[1]), Image.open(sys.argv[2])\n"
                 "assert p.mode == 'P' and list(p.getdata()) == list(b.getdata())\n"
                 "assert p.getpalette()[:96] == b.getpalette()[:96]\n",
                 png_file(s.slot), portrait_rom::portrait_file(s.slot)},
        dir.path());
    // A failed Python assert ends the program with a nonzero status and its traceback in err.
    EXPECT_EQ(pil.status, 0) << s.slot << ": " << pil.err;
  }
}

TEST_F(Png, RoundTripGivesBackTheImageAndASecondDumpTheSameBytes) {
  // Both files are read before anything is written over them, as they are what the second dump is
  // held against.
  const Bytes first = romkit::read_file(dir / png_file(0)), second = romkit::read_file(dir / png_file(2));
  romkit::write_file(dir / png_file(2), Bytes(20000, 0xEE));  // a longer file written over ends where the PNG ends
  ASSERT_EQ(run({"/dump", "/png", "rom_name.sfc"}).status, 0);
  EXPECT_TRUE(harness::same_bytes(romkit::read_file(dir / png_file(0)), first));
  EXPECT_TRUE(harness::same_bytes(romkit::read_file(dir / png_file(2)), second));
  const auto result = run({"/insert", "/png", "rom_name.sfc"});
  EXPECT_EQ(result.status, 0);
  // The expected console text is built for BMPs, with file locations rather than SNES addresses,
  // and covers all 170 slots, those that are not inserted too.
  std::string expected = portrait_rom::insert_console(false, 0, 170);
  // Both extensions have four characters, so the rest of the text stays in place. The search
  // resumes where the replacement now stands, which no longer matches, so the loop moves on to the
  // next name.
  for (std::size_t at = 0; (at = expected.find(".bmp", at)) != std::string::npos;) expected.replace(at, 4, ".png");
  EXPECT_EQ(result.out, expected);
  EXPECT_TRUE(harness::same_bytes(read_rom(), round_tripped()));
}

// Every portrait of a full image, through one libpng writer or reader after
// another: none may keep what an earlier file took.
TEST_F(ToolTest, PngRoundTripOfAFullImage) {
  write_rom(portrait_rom::full_image());
  const auto dumped = run({"/dump", "/png", "rom_name.sfc"});
  ASSERT_EQ(dumped.status, 0) << dumped.out;
  const auto inserted = run({"/insert", "/png", "rom_name.sfc"});
  EXPECT_EQ(inserted.status, 0) << inserted.out;
  // Compared with an image built anew rather than with the file read before the run, so damage
  // done by the dump would show as well.
  EXPECT_TRUE(harness::same_bytes(read_rom(), portrait_rom::full_image_round_tripped()));
}

// One edit and what must hold after its insert. Each case has its colours checked; exact and kept
// add stricter checks and stay off where a row leaves them out.
struct PngCase {
  const char* what;
  // Whatever is not "pil" is run through convert.
  const char* tool;    // "pil" or "convert"
  std::string script;  // PIL: Python run on the file (im is it, opened); convert: its arguments after the file
  bool exact = false;  // the slot's bytes must be the round trip's, to the bit
  bool kept = false;   // an edit of the portrait: what it left alone keeps its entries
};

// An edit placed on the portrait it replaces: every pixel that shows the
// colour it showed keeps its entry, and the pixels of an entry the file shows
// in one colour all stay in one entry.
::testing::AssertionResult entries_kept(const Bytes& before, const Bytes& rom, const pictures::RgbPicture& file) {
  // before is slot 0's portrait alone, while rom is the whole image, so the same stretch is cut
  // out of it first.
  const Bytes portrait(rom.begin() + slot0_offset, rom.begin() + slot0_offset + romkit::portrait_bytes);
  const romkit::Picture today = romkit::picture_from_tiles(before), now = romkit::picture_from_tiles(portrait);
  // Indexed by the entry a pixel had before the edit: the distinct colours the file now shows over
  // that entry's pixels, and the distinct entries those pixels have ended up in.
  std::vector<std::vector<pictures::Rgb>> colours_of(32);
  std::vector<std::vector<int>> entries_of(32);
  for (std::size_t y = 0; y < 56; ++y) {
    for (std::size_t x = 0; x < 48; ++x) {
      const int e = today[y][x];
      // The file's colour is held against the old palette. Where they agree the edit did not touch
      // the pixel, so its index must be the old one, even if another entry now holds the same
      // colour.
      if (file[y][x] == pictures::rgb_of(before, e) && now[y][x] != e) {
        return ::testing::AssertionFailure() << "x " << x << ", y " << y << ": untouched, moved from entry " << e
                                             << " to " << int{now[y][x]};
      }
      auto& colours = colours_of[static_cast<std::size_t>(e)];
      if (std::find(colours.begin(), colours.end(), file[y][x]) == colours.end()) colours.push_back(file[y][x]);
      auto& entries = entries_of[static_cast<std::size_t>(e)];
      if (std::find(entries.begin(), entries.end(), now[y][x]) == entries.end()) entries.push_back(now[y][x]);
    }
  }
  for (std::size_t e = 0; e < 32; ++e) {
    // If all pixels of entry 7 turned red, they may move together to entry 12, but not partly to
    // 12 and partly to 7. An entry the edit shows in several colours may be split, and one that no
    // pixel used has no colours and is passed over.
    if (colours_of[e].size() == 1 && entries_of[e].size() != 1) {
      return ::testing::AssertionFailure() << "entry " << e << ", recoloured as a whole, split over "
                                           << entries_of[e].size() << " entries";
    }
  }
  return ::testing::AssertionSuccess();
}

// Editors' saves of slot 0's dumped PNG.
TEST_F(Png, EditorsSavesAreInsertedWithEveryPixelsColour) {
  const std::string convert = harness::imagemagick_convert();
  const std::string python = harness::python_with_pil();
  REQUIRE_TOOL(convert, "ImageMagick (Debian's imagemagick)");
  REQUIRE_TOOL(python, "Python's PIL (Debian's python3-pil)");
  // Fills columns 2 to 10 of rows 3 to 8, 54 pixels, with c, which a script must set first: a
  // colour in an RGB image, an index in an indexed one.
  const std::string box = "for y in range(3, 9):\n  for x in range(2, 11): im.putpixel((x, y), c)\n";
  // Cases that turn entry 7's pixels into 5 free an entry, so a colour can be added or a
  // transparent entry left unused while 32 suffice. The two-shade case sets the low three bits of
  // every other pixel's red, 16 becoming 23: more than 32 file colours, which must still count as
  // the game's 32 and give back the same bytes. Cases without exact are those whose colours,
  // palette or choice of entries the edit may change.
  const PngCase cases[] = {
      {"indexed 8-bit, saved again", "pil", "im.save(f)\n", true},
      {"with 20 KB of text and a colour profile before the pixels", "pil",
       "from PIL import PngImagePlugin, ImageCms\ninfo = PngImagePlugin.PngInfo(); info.add_text('Comment', 'x' * 20000)\n"
       "im.save(f, pnginfo=info, icc_profile=ImageCms.ImageCmsProfile(ImageCms.createProfile('sRGB')).tobytes())\n",
       true},
      {"indexed 8-bit, an entry recoloured", "pil", "p = im.getpalette(); p[21:24] = [248, 0, 8]; im.putpalette(p); im.save(f)\n"},
      {"indexed 8-bit, a colour added at entry 32", "pil",
       "im.putdata([5 if v == 7 else v for v in im.getdata()]); im.putpalette(im.getpalette()[:96] + [248, 0, 8])\n"
       "c = 32\n" + box + "im.save(f)\n"},
      {"indexed 4-bit", "pil", "im.convert('RGB').quantize(16).save(f, bits=4)\n"},
      {"indexed 1-bit", "pil", "im.convert('RGB').quantize(2).save(f, bits=1)\n"},
      {"indexed, a transparent entry no pixel uses", "pil",
       "im.putdata([5 if v == 7 else v for v in im.getdata()]); t = [255] * 32; t[7] = 0\n"
       "im.save(f, transparency=bytes(t))\n"},
      {"greyscale", "pil", "im.convert('L').save(f)\n", false, true},
      {"RGB with a drawn box", "pil", "im = im.convert('RGB'); c = im.getpixel((0, 0))\n" + box + "im.save(f)\n",
       false, true},
      {"RGB, each colour in two shades one game colour apart", "pil",
       "im = im.convert('RGB'); im.putdata([(r | (i % 2) * 7, g, b) for i, (r, g, b) in enumerate(im.getdata())])\n"
       "assert len(set(im.getdata())) > 32\nim.save(f)\n",
       true},
      {"RGBA, opaque", "pil", "im.convert('RGBA').save(f)\n", true},
      {"16-bit RGB", "convert", "PNG48:", true},
      {"16-bit greyscale", "convert", "-colorspace Gray -depth 16 PNG:"},
      {"indexed, interlaced", "convert", "-interlace PNG PNG8:"},
      {"RGB, interlaced", "convert", "-interlace PNG PNG24:", true},
  };
  const Bytes dumped = romkit::read_file(dir / png_file(0));
  for (const auto& c : cases) {
    // File and image are both put back before each case, since the last edit and its insert
    // changed them; otherwise the edits would pile up.
    romkit::write_file(dir / png_file(0), dumped);
    write_rom(original);
    harness::RunResult edit;
    if (std::string(c.tool) == "pil") {
      // The script saves over the file it opened. PIL reads pixels lazily, so im.load() has to
      // take them in before the file is written.
      edit = harness::run_program(
          python, {"-c", "import sys\nfrom PIL import Image\nf = sys.argv[1]\nim = Image.open(f); im.load()\n" + c.script,
                   png_file(0)},
          dir.path());
    } else {
      std::vector<std::string> args = {png_file(0)};
      std::string options = c.script;
      // Words before the last become arguments of their own; the last is a format prefix joined to
      // the output name. "-interlace PNG PNG8:" gives "-interlace", "PNG" and
      // "PNG8:portraits/00.png", while "PNG48:" has no blank and skips the loop.
      for (std::size_t at; (at = options.find(' ')) != std::string::npos; options.erase(0, at + 1)) {
        args.push_back(options.substr(0, at));
      }
      args.push_back(options + png_file(0));
      edit = harness::run_program(convert, args, dir.path());
    }
    // Stops the test, because after a failed edit the insert would be tried on a file that is not
    // the case's.
    ASSERT_EQ(edit.status, 0) << c.what << ": " << edit.err;
    const auto result = run({"/insert", "/png", "rom_name.sfc"});
    EXPECT_EQ(result.status, 0) << c.what << ": " << result.out;
    EXPECT_NE(result.out.find("inserting " + png_name(0)), std::string::npos) << c.what;
    const Bytes rom = read_rom();
    // The edited file as ImageMagick decodes it is the measure, not the dumped portrait, since
    // many of the edits change the colours.
    EXPECT_TRUE(pictures::same_picture(pictures::shown_at(rom, slot0_offset),
                                       pictures::shown_by_file(convert, png_file(0), dir.path())))
        << c.what;
    if (c.kept) {
      // Taken from original, because rom already holds the inserted portrait.
      const Bytes before(original.begin() + slot0_offset, original.begin() + slot0_offset + romkit::portrait_bytes);
      EXPECT_TRUE(entries_kept(before, rom, pictures::shown_by_file(convert, png_file(0), dir.path()))) << c.what;
    }
    if (c.exact) {
      // The whole image is compared, so the other slots, whose dumped files no case edits, must
      // have stayed as they were too.
      EXPECT_TRUE(harness::same_bytes(rom, round_tripped())) << c.what << ": the palette order and indices kept";
    }
  }
}

// A file the insert must turn down, with the message and exit status it must give: 65 where the
// contents are refused, 66 where the file cannot be opened.
struct RefusedPng {
  const char* what;
  std::string script;  // Python on the dumped file's bytes (d, a bytearray) or the image (im); writes f
  std::string out;     // the output starts with this
  int status;
};

// Files with too many colours, one after the other: each is counted on its
// own (slot 02's 34 colours share none with slot 00's 33).
TEST_F(Png, EachFilesColoursAreCountedOnTheirOwn) {
  const std::string python = harness::python_with_pil();
  REQUIRE_TOOL(python, "Python's PIL (Debian's python3-pil)");
  // Pixel i takes colour i % n: its low part runs through 32 reds, and what is beyond goes into
  // green, so with n = 33 the last colour is (0, 8, 0). The blue of 0 in one file and 8 in the
  // other keeps the two sets apart: a count carried over from the first file would come to 67 for
  // the second, not 34.
  const auto edit = harness::run_program(
      python,
      {"-c",
       "import sys\nfrom PIL import Image\n"
       "for f, n, blue in ((sys.argv[1], 33, 0), (sys.argv[2], 34, 8)):\n"
       "  im = Image.new('RGB', (48, 56))\n"
       "  for i in range(48 * 56): im.putpixel((i % 48, i // 48), (8 * (i % n % 32), 8 * (i % n // 32), blue))\n"
       "  im.save(f)\n",
       png_file(0), png_file(2)},
      dir.path());
  ASSERT_EQ(edit.status, 0) << edit.err;
  // A check goes on to slot 02 after refusing slot 00, and both messages are needed here.
  const auto result = run({"/check", "/png", "rom_name.sfc"});
  const std::string tail = " colours; a portrait holds 32: reduce it to 32 and save it again, or let tvn /fit PICTURE NN choose them\n";
  EXPECT_NE(result.out.find("ERROR: " + png_name(0) + " has 33" + tail), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("ERROR: " + png_name(2) + " has 34" + tail), std::string::npos) << result.out;
  EXPECT_EQ(result.status, 65);
}

TEST_F(Png, RefusedPngsLeaveTheImageAlone) {
  const std::string python = harness::python_with_pil();
  REQUIRE_TOOL(python, "Python's PIL (Debian's python3-pil)");
  const std::string error = "ERROR: " + png_name(0);
  // Left open after the bracket: a case that adds nothing accepts any reason, and one that appends
  // text pins the reason as well.
  const std::string damaged = error + " is a damaged PNG image (";
  const std::string transparent = error +
                                  " has transparent pixels; the game has none: flatten the picture onto a background "
                                  "colour, or save it without alpha\n";
  // Rewrites a chunk's CRC after its data changed.
  const std::string fix_crc =
      "def fix(d, at):\n  n = int.from_bytes(d[at:at+4], 'big')\n"
      "  d[at+8+n:at+12+n] = (zlib.crc32(bytes(d[at+4:at+8+n])) & 0xffffffff).to_bytes(4, 'big')\n";
  // A 48 x 56 PNG from its rows (filter bytes added) and chunks before IDAT.
  const std::string make_png =
      "def chunk(t, data):\n  c = t + data\n"
      "  return len(data).to_bytes(4, 'big') + c + (zlib.crc32(c) & 0xffffffff).to_bytes(4, 'big')\n"
      "def png(depth, ctype, rows, chunks=()):\n"
      "  ihdr = (48).to_bytes(4, 'big') + (56).to_bytes(4, 'big') + bytes([depth, ctype, 0, 0, 0])\n"
      "  idat = zlib.compress(b''.join(b'\\0' + bytes(r) for r in rows))\n"
      "  return (b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', ihdr) + b''.join(chunk(t, d) for t, d in chunks) +\n"
      "          chunk(b'IDAT', idat) + chunk(b'IEND', b''))\n"
      "def rgba16(alpha):\n"
      "  rows = [bytearray(b'\\0\\0\\0\\0\\0\\0\\xff\\xff' * 48) for y in range(56)]\n"
      "  rows[20][8 * 7 + 6:8 * 7 + 8] = alpha.to_bytes(2, 'big')\n"
      "  return png(16, 6, rows)\n";
  // Cases that alter a chunk repair its CRC where another refusal is meant; with a wrong CRC the
  // huge size, for one, would be refused as damage. The alphas 0xFF00 and 65534 sit just short of
  // opaque: both have a high byte of 0xFF, so a reader keeping only that byte would miss them.
  // Index 34 is the first beyond a palette of 34 entries. The folder case has to stay last, as the
  // loop could not write the dumped file over a folder.
  const RefusedPng cases[] = {
      {"33 colours", "im = im.convert('RGB')\nfor i in range(48 * 56): im.putpixel((i % 48, i // 48), (8 * (i % 33 % 32), 8 * (i % 33 // 32), 0))\nim.save(f)\n",
       error + " has 33 colours; a portrait holds 32: reduce it to 32 and save it again, or let tvn /fit PICTURE NN choose them\n", 65},
      {"a pixel half transparent", "im = im.convert('RGBA'); im.putpixel((0, 0), (0, 0, 0, 128)); im.save(f)\n",
       transparent, 65},
      {"a used palette entry transparent (tRNS)", "im.save(f, transparency=im.getpixel((5, 5)))\n",
       transparent, 65},
      {"used palette entries half transparent (tRNS alpha 128)", "im.save(f, transparency=bytes([128] * 32))\n",
       transparent, 65},
      {"16-bit RGBA, one pixel's alpha 0xFF00", "open(f, 'wb').write(rgba16(0xFF00))\n", transparent, 65},
      {"16-bit RGBA, one pixel's alpha 65534", "open(f, 'wb').write(rgba16(65534))\n", transparent, 65},
      {"another size", "im.resize((50, 56)).save(f)\n", error + " is 50 x 56 pixels; portraits are 48 x 56\n", 65},
      {"a huge declared size", "d[16:24] = (100000).to_bytes(4, 'big') * 2; fix(d, 8); open(f, 'wb').write(d)\n",
       error + " is 100000 x 100000 pixels; portraits are 48 x 56\n", 65},
      {"cut short", "open(f, 'wb').write(d[:len(d) // 2])\n", damaged, 65},
      {"cut before IEND", "open(f, 'wb').write(d[:-12])\n", damaged, 65},
      {"a bad CRC", "d[len(d) - 20] ^= 0xFF; open(f, 'wb').write(d)\n", damaged, 65},
      {"a bad CRC in a text chunk", "from PIL import PngImagePlugin\ninfo = PngImagePlugin.PngInfo()\n"
       "info.add_text('Comment', 'hello'); im.save(f, pnginfo=info)\n"
       "d = bytearray(open(f, 'rb').read()); d[d.find(b'tEXt') + 5] ^= 1; open(f, 'wb').write(d)\n",
       damaged, 65},
      {"a PLTE of 34 entries, a pixel at index 40",
       "rows = [[x % 32 for x in range(48)] for y in range(56)]; rows[9][9] = 40\n"
       "open(f, 'wb').write(png(8, 3, rows, [(b'PLTE', bytes(range(102)))]))\n",
       damaged + "a pixel uses palette index 40, and its palette has 34 entries)\n", 65},
      {"a PLTE of 34 entries, a pixel at index 34",
       "rows = [[x % 32 for x in range(48)] for y in range(56)]; rows[9][9] = 34\n"
       "open(f, 'wb').write(png(8, 3, rows, [(b'PLTE', bytes(range(102)))]))\n",
       damaged + "a pixel uses palette index 34, and its palette has 34 entries)\n", 65},
      {"a tRNS longer than its palette (a benign error to libpng)",
       "rows = [[x % 32 for x in range(48)] for y in range(56)]\n"
       "open(f, 'wb').write(png(8, 3, rows, [(b'PLTE', bytes(range(96))), (b'tRNS', bytes([255]) * 40)]))\n",
       damaged + "tRNS: invalid)\n", 65},
      {"more image data than its rows (a benign error to libpng)",
       "open(f, 'wb').write(png(8, 3, [[x % 32 for x in range(48)] for y in range(60)], [(b'PLTE', bytes(range(96)))]))\n",
       damaged + "IDAT: Too much image data)\n", 65},
      {"bad zlib data, CRC right",
       "at = d.find(b'IDAT') - 4; d[at+8] ^= 0xFF; d[at+9] ^= 0xFF; fix(d, at); open(f, 'wb').write(d)\n", damaged, 65},
      {"a PLTE of 16 entries, pixels up to 31",
       "at = d.find(b'PLTE') - 4; d[at:at+4] = (48).to_bytes(4, 'big'); del d[at+8+48:at+8+96]; fix(d, at)\n"
       "open(f, 'wb').write(d)\n",
       damaged + "a pixel uses palette index 31, and its palette has 16 entries)\n", 65},
      {"not a PNG", "open(f, 'wb').write(b'hello, world\\n')\n", error + " does not appear to be a PNG image\n", 65},
      {"the signature's line ends changed as by a text-mode transfer",
       "open(f, 'wb').write(d[:4] + b'\\n\\x1a\\n' + d[8:])\n", error + " does not appear to be a PNG image\n", 65},
      {"a BMP named .png", "im.save(f, 'BMP')\n", error + " does not appear to be a PNG image\n", 65},
      {"a folder in its place", "import os; os.remove(f); os.mkdir(f)\n",
       "ERROR: Cannot open bitmap image file " + png_name(0) + "\n", 66},
  };
  const Bytes dumped = romkit::read_file(dir / png_file(0));
  for (const auto& c : cases) {
    romkit::write_file(dir / png_file(0), dumped);
    // The prelude reads the file's bytes into d and its pixels into im before the case's script
    // runs, so the script can start from either and write f freely.
    const auto edit = harness::run_program(
        python, {"-c", "import sys, zlib\nfrom PIL import Image\nf = sys.argv[1]\nd = bytearray(open(f, 'rb').read())\n" +
                           fix_crc + make_png + "im = Image.open(f); im.load()\n" + c.script,
                 png_file(0)},
        dir.path());
    ASSERT_EQ(edit.status, 0) << c.what << ": " << edit.err;
    const auto result = run({"/insert", "/png", "rom_name.sfc"});
    // Only the start is compared, as a damaged file's reason may follow; the next check sees to it
    // that nothing comes after that line.
    EXPECT_EQ(result.out.substr(0, c.out.size()), c.out) << c.what;
    // The first line feed must be the last character. The other slots' files are good, yet no
    // "inserting" line may appear for them: one refused file holds back the whole insert.
    EXPECT_EQ(result.out.find('\n'), result.out.size() - 1) << c.what << ": one line";
    EXPECT_EQ(result.status, c.status) << c.what;
    EXPECT_TRUE(harness::same_bytes(read_rom(), original)) << c.what << ": nothing reaches the image";
  }
}

}  // namespace
