// The insert's colours: whatever colour-table entries a bitmap's pixels use,
// every pixel the game shows afterwards has the colour the file gives it, or
// the bitmap is refused and the image left alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bitmap_builder.h"
#include "harness.h"
#include "portrait_rom.h"
#include "tool_test.h"

namespace {

namespace fs = std::filesystem;
using portrait_rom::portrait_file;
using portrait_rom::portrait_name;
using romkit::BitmapFields;
using romkit::Bytes;

// The same place written twice, as a console address and as a file offset: bank 0x98 without its
// top bit is 0x18, and 0x18 times 0x8000 bytes a bank is 0x0C0000. The two must change together,
// since SetUp stores the address in the slot while the checks read the image at the offset.
constexpr std::uint32_t slot0_address = 0x988000;
constexpr std::size_t slot0_offset = 0x0C0000;

using romkit::word_of_entry;

// Fills a 10 x 10 square (top left at left, 5) of a bottom-up pixel block.
void fill_square(Bytes& pixels, std::uint8_t value, int left = 5) {
  // Row y of the picture is stored as row 55 - y of the block, so the square's first pixel (x 5, y
  // 5) is byte 50 * 48 + 5 = 2405. The square is 100 pixels, and a square at left 20 does not
  // overlap one at left 5.
  for (int y = 5; y < 15; ++y) {
    for (int x = left; x < left + 10; ++x) pixels[static_cast<std::size_t>((55 - y) * 48 + x)] = value;
  }
}

// Entry twin takes entry of's colour, in its own 5-bit grid cell's other shade.
void make_twin(BitmapFields& f, std::size_t twin, std::size_t of) {
  // Setting the two lowest bits of an 8-bit channel leaves its top five alone, so both entries
  // come to the same console colour even where their bytes differ. Only blue, green and red are
  // touched; the fourth byte of the entry is not part of the colour.
  for (std::size_t i = 0; i < 3; ++i) f.colour_table[4 * twin + i] = f.colour_table[4 * of + i] | 3;
}

// Every pixel of value 31 becomes 30: entry 31 is free.
void free_entry_31(BitmapFields& f) {
  // Entry 30 is given the pixels because it is in use anyway, so the count of entries in use drops
  // by exactly one.
  for (auto& p : f.pixels) p = static_cast<std::uint8_t>(p == 31 ? 30 : p);
}

// Expected before the inserting line whenever some pixel value is above 31 and the colours still
// fit. A table longer than 32 entries does not call for it by itself; the pixels do.
const std::string moved = "WARNING: " + portrait_name(0) +
                          " uses colour-table entries above 31; its colours were moved into entries 0 to 31\n";
const std::string beyond = "ERROR: " + portrait_name(0) + " has pixels beyond its colour table\n";
// The number is the count of distinct colours, not of table entries in use: the case with 34
// entries, two of them twins, also has to report 33.
const std::string too_many =
    "ERROR: " + portrait_name(0) + " has 33 colours; a portrait holds 32: reduce it to 32 and save it again, or let tvn /fit PICTURE NN choose them\n";

struct ColourCase {
  const char* what;
  // Changes a bitmap the loop has already filled with 32 distinct colours and random pixels, so a
  // case states only what differs from a plain portrait.
  std::function<void(BitmapFields&)> build;
  std::string out;       // before the "inserting" line, or the whole output when refused
  // 0 when the portrait is to be written, 65 when it is to be refused; the loop picks its checks
  // by this value.
  int status;
  // Each (value, entry): every pixel of that value in the file must show that
  // palette entry in the image.
  std::vector<std::pair<int, int>> probes = {};
};

class InsertColours : public ToolTest {
 protected:
  // Slot 0 gets a portrait of random bytes, so what the game shows there has practically nothing
  // in common with the files of the first test, and their colour tables decide the entries. The
  // seed is fixed, which makes a failure repeatable. The untouched image stays in original, to
  // restore from and to compare with.
  void SetUp() override {
    original = romkit::blank_rom();
    romkit::set_portrait_address(original, 0, slot0_address);
    romkit::put_bytes(original, slot0_offset, romkit::random_bytes(romkit::portrait_bytes, 5));
    write_rom(original);
    fs::create_directory(dir / "portraits");
  }
  // An insert reports on every slot, and only slot 0 has an address in this image. The other 169
  // slots, 1 to 169, each add a line with address 0, which every expected output must end with.
  static std::string rest_of_run() {
    std::string out;
    for (int slot = 1; slot < 170; ++slot) out += portrait_rom::compressed_line(slot, 0);
    return out;
  }
  // Every pixel of the inserted portrait against the file's own colour there.
  ::testing::AssertionResult colours_right(const BitmapFields& file, const std::vector<std::pair<int, int>>& probes) {
    // Reads the image back from disk, so the check covers what the tool wrote and not what it
    // said. A pixel passes through both palettes: the file's value through the file's table, the
    // image's entry through the stored palette, and the two colour words must match.
    const Bytes rom = read_rom();
    const Bytes portrait(rom.begin() + slot0_offset, rom.begin() + slot0_offset + romkit::portrait_bytes);
    const romkit::Picture picture = romkit::picture_from_tiles(portrait);
    for (std::size_t y = 0; y < 56; ++y) {
      for (std::size_t x = 0; x < 48; ++x) {
        // The file's rows run bottom up and the decoded picture's top down; without 55 - y the
        // portrait would be compared with its mirror image.
        const std::uint8_t value = file.pixels[(55 - y) * 48 + x];
        const int entry = picture[y][x];
        const std::uint16_t shown = romkit::palette_word(portrait, entry);
        const std::uint16_t wanted = word_of_entry(file.colour_table, value);
        if (shown != wanted) {
          return ::testing::AssertionFailure() << "x " << x << ", y " << y << ": file value " << int{value}
                                               << " colour 0x" << std::hex << wanted << ", the game shows 0x" << shown
                                               << " (entry " << std::dec << entry << ")";
        }
        // Right colours can still sit in the wrong entries, which the comparison above cannot see;
        // the probes pin the entry. A probe says nothing if no pixel has its value, so a case must
        // make sure its value occurs in the file.
        for (const auto& [probe_value, probe_entry] : probes) {
          if (value == probe_value && entry != probe_entry) {
            return ::testing::AssertionFailure() << "value " << probe_value << " went to entry " << entry
                                                 << ", expected " << probe_entry;
          }
        }
      }
    }
    return ::testing::AssertionSuccess();
  }
  Bytes original;
};

// Each case runs the whole tool on one file. A portrait that is written must show the right
// colours, and the probes fix the order in which entries are chosen: an entry of the same colour
// first, then a free entry from 1 up, then entry 0, and only then an entry won by merging twins.
TEST_F(InsertColours, EveryPixelKeepsItsColourOrTheBitmapIsRefused) {
  const ColourCase cases[] = {
      {"pixels below 32 only", [](BitmapFields&) {}, "", 0},
      {"a new colour at entry 32 goes to the first entry no pixel uses",
       [](BitmapFields& f) {
         f.colours_used = 33;
         f.colour_table = romkit::distinct_colour_table(33);
         // Entries 0, 7 and 9 all lose their pixels. The new colour is to go to 7, which shows two
         // things at once: free entry 0 is passed over while another is free, and the lowest of
         // the others wins.
         for (auto& p : f.pixels) p = static_cast<std::uint8_t>(p == 0 || p == 7 || p == 9 ? 12 : p);
         fill_square(f.pixels, 32);
       },
       moved, 0, {{32, 7}}},
      {"the portrait's colours at entries 224 to 255 of a fixed palette",
       [](BitmapFields& f) {
         f.colours_used = 256;
         f.colour_table = romkit::distinct_colour_table(256);
         // Values 0 to 31 become 224 to 255, which still fits a byte. No pixel uses entries 0 to
         // 31 any more, so the colours fill them from 1 up: 224 goes to 1, 254 to 31, and 255 is
         // left with entry 0, as the probe says.
         for (auto& p : f.pixels) p = static_cast<std::uint8_t>(p + 224);
       },
       moved, 0, {{255, 0}}},
      {"a colour at entry 40 equal to entry 5 takes entry 5",
       [](BitmapFields& f) {
         f.colours_used = 64;
         f.colour_table = romkit::distinct_colour_table(64);
         // Sets all three low bits, one more than make_twin does: the match must hold for the
         // whole range of shades that share the top five bits.
         for (int i = 0; i < 3; ++i) f.colour_table[4 * 40 + static_cast<std::size_t>(i)] = f.colour_table[4 * 5 + static_cast<std::size_t>(i)] | 7;
         fill_square(f.pixels, 40);
       },
       moved, 0, {{40, 5}}},
      {"a colour at entry 40 equal to entry 0 takes entry 0",
       [](BitmapFields& f) {
         f.colours_used = 64;
         f.colour_table = romkit::distinct_colour_table(64);
         // Entry 0 may be shared here, because the file is a new picture read by its table. In an
         // edit of today's portrait, drawn pixels must not join entry 0 in this way.
         make_twin(f, 40, 0);
         fill_square(f.pixels, 40);
       },
       moved, 0, {{40, 0}}},
      {"a colour at entry 32 equal to entry 9, which no pixel uses, takes entry 9 rather than free entry 7",
       [](BitmapFields& f) {
         f.colours_used = 33;
         f.colour_table = romkit::distinct_colour_table(33);
         // Leaves both 7 and 9 free, so a rule that took the first free entry would answer 7. Only
         // a search by colour that also looks at unused entries answers 9.
         for (auto& p : f.pixels) p = static_cast<std::uint8_t>(p == 7 || p == 9 ? 12 : p);
         make_twin(f, 32, 9);
         fill_square(f.pixels, 32);
       },
       moved, 0, {{32, 9}}},
      {"colours used 0: all 256 entries, the portrait's at 224 to 255",
       [](BitmapFields& f) {
         // In a bitmap header a count of 0 stands for the full table of the bit depth, here 256
         // entries. Read as an empty table, it would put every pixel beyond the table and refuse
         // the file.
         f.colours_used = 0;
         f.colour_table = romkit::distinct_colour_table(256);
         for (auto& p : f.pixels) p = static_cast<std::uint8_t>(p + 224);
       },
       moved, 0, {{255, 0}}},
      {"entry 0 takes a new colour once entries 1 to 31 are taken",
       [](BitmapFields& f) {
         f.colours_used = 33;
         f.colour_table = romkit::distinct_colour_table(33);
         // 1 + i % 31 gives values 1 to 31 about 86 pixels each, too many for the square of 100 to
         // wipe out any of them. Entry 0 is therefore the only one free.
         for (std::size_t i = 0; i < f.pixels.size(); ++i) f.pixels[i] = static_cast<std::uint8_t>(1 + i % 31);
         fill_square(f.pixels, 32);
       },
       moved, 0, {{32, 0}}},
      {"two new colours, one free entry, entry 26 twin of 15: 26 is merged into 15 and takes the second",
       [](BitmapFields& f) {
         f.colours_used = 34;
         f.colour_table = romkit::distinct_colour_table(34);
         // Entries 0 to 30 are in use with 30 colours among them, and two more make 32, which fits
         // only if the twins share an entry. 32 takes free entry 31; then 26 gives its pixels to
         // 15 and its place to 33.
         make_twin(f, 26, 15);
         free_entry_31(f);
         fill_square(f.pixels, 32);
         fill_square(f.pixels, 33, 20);
       },
       moved, 0, {{32, 31}, {33, 26}, {26, 15}}},
      {"a new colour that fits a free entry leaves twins apart",
       [](BitmapFields& f) {
         f.colours_used = 33;
         f.colour_table = romkit::distinct_colour_table(33);
         // The same twins as in the case before but one new colour less, so free entry 31 is
         // enough. Merging is a last resort: 15 and 26 must both keep their pixels.
         make_twin(f, 26, 15);
         free_entry_31(f);
         fill_square(f.pixels, 32);
       },
       moved, 0, {{32, 31}, {26, 26}, {15, 15}}},
      {"no free entry, two pairs of twins: only the lowest twin is merged",
       [](BitmapFields& f) {
         f.colours_used = 33;
         f.colour_table = romkit::distinct_colour_table(33);
         make_twin(f, 20, 10);
         make_twin(f, 26, 15);
         // Every entry from 0 to 31 is in use, so one place has to be won by a merge. The pair 10
         // and 20 gives it up, and the pair 15 and 26 stays apart because nothing more is needed.
         for (std::size_t i = 0; i < f.pixels.size(); ++i) f.pixels[i] = static_cast<std::uint8_t>(i % 32);
         fill_square(f.pixels, 32);
       },
       moved, 0, {{32, 20}, {20, 10}, {26, 26}}},
      {"34 entries in use, 33 colours among them: refused with the count of colours",
       [](BitmapFields& f) {
         f.colours_used = 34;
         f.colour_table = romkit::distinct_colour_table(34);
         make_twin(f, 26, 15);
         // All 34 values occur. Merging 26 into 15 leaves 33 colours, still one too many, so even
         // the merge cannot save the file.
         for (std::size_t i = 0; i < f.pixels.size(); ++i) f.pixels[i] = static_cast<std::uint8_t>(i % 34);
       },
       too_many, 65},
      {"a pixel beyond the colour table", [](BitmapFields& f) { f.pixels[100] = 40; }, beyond, 65},
      {"a pixel equal to the table's length, 40",
       [](BitmapFields& f) {
         f.colours_used = 40;
         f.colour_table = romkit::distinct_colour_table(40);
         // Valid values for a table of 40 entries are 0 to 39, so 40 is the first one outside. The
         // case before jumps well past a table of 32; this one catches a comparison that is off by
         // one.
         f.pixels[100] = 40;
       },
       beyond, 65},
      {"33 distinct colours",
       [](BitmapFields& f) {
         f.colours_used = 33;
         f.colour_table = romkit::distinct_colour_table(33);
         for (std::size_t i = 0; i < f.pixels.size(); ++i) f.pixels[i] = static_cast<std::uint8_t>(i % 33);
       },
       too_many, 65},
      {"the file ends inside the entries the pixels use",
       [](BitmapFields& f) {
         // The header promises 200 entries, so value 199 is not beyond the table; it is the
         // table's bytes that are missing. This keeps the error apart from the one for pixels
         // beyond the table.
         f.colours_used = 200;
         // The file header's 14 bytes and 2728 more end at 2742, which is also 54 + 48 * 56, the
         // end of the pixels. The table begins there with 32 entries, 128 bytes, and stops at
         // 2870, while entry 199 would begin at 2742 + 796 = 3538.
         f.info_header_size = 2728;  // pixels at 54, inside the long header; the table last, 32 entries of it
         f.pixel_offset = 54;
         f.pixels[0] = 199;
       },
       "ERROR: " + portrait_name(0) + " is cut short: the file ends inside its colour table\n", 65},
  };
  for (const auto& c : cases) {
    BitmapFields fields;
    // A fresh start for every case: a full table of 32 different colours and the same random
    // pixels, so no case depends on what an earlier one did to its fields.
    fields.colour_table = romkit::distinct_colour_table(32);
    fields.pixels = romkit::random_pixels(12);
    c.build(fields);
    romkit::write_file(dir / portrait_file(0), romkit::build_bitmap(fields));
    const auto result = run({"/insert", "rom_name.sfc"});
    EXPECT_EQ(result.status, c.status) << c.what;
    if (c.status == 0) {
      EXPECT_EQ(result.out, c.out + portrait_rom::inserting_line(0, slot0_address, slot0_offset, false) + rest_of_run())
          << c.what;
      EXPECT_TRUE(colours_right(fields, c.probes)) << c.what;
    } else {
      EXPECT_EQ(result.out, c.out) << c.what;
      // The whole image is compared, not just slot 0, so a refusal that had already changed the
      // slot's address or any other byte would fail too.
      EXPECT_TRUE(harness::same_bytes(read_rom(), original)) << c.what << ": nothing reaches the image";
    }
    // Puts back the first image, so the next case again meets the random portrait and not the one
    // just inserted, which could make its file look like an edit.
    write_rom(original);
  }
}

}  // namespace

// Edits of the portrait a slot holds: a file whose pixels mostly show what the
// game shows there today keeps today's entries, whatever order its colour
// table or its colours come in; entry 0, which the console may not draw,
// keeps exactly its own pixels. Any other file is taken as the colour table
// gives it. Today's portrait has a background in entry 0 around a face of
// entries 1 to 30; entry 31 holds a colour no pixel uses.
namespace edits {

using romkit::Picture;
using Words = std::vector<std::uint16_t>;

constexpr int face_left = 8, face_right = 40, face_top = 6;  // the face: x 8-39, y 6-55

// 11 is odd, so 11 * i + 3 runs through all 32 greens before it repeats, and that alone makes the
// computed words differ. Entry 1, for example, is (6, 14, 14). The two words set by hand share
// green 10 with entry 21 but differ from it in red; the test asserts that all 32 are distinct.
Words today_words() {
  Words words;
  for (int i = 0; i < 32; ++i) words.push_back(romkit::snes_colour((6 * i) % 32, (11 * i + 3) % 32, (5 * i + 9) % 32));
  words[0] = romkit::snes_colour(10, 10, 10);  // the background, a grey
  // A grey weighs red, green and blue about 0.3, 0.59 and 0.11: (12, 10, 8) comes to some 10.4,
  // which falls in the same step as the background's 10. The desaturated copy relies on this to
  // make a drawn entry and entry 0 look alike.
  words[5] = romkit::snes_colour(12, 10, 8);   // a face colour of the background's grey
  return words;
}

// There is no lower edge to test, since the face reaches the bottom row. It covers 32 * 50 = 1600
// pixels and leaves 1088 to the background.
bool in_face(std::size_t x, std::size_t y) {
  return static_cast<int>(x) >= face_left && static_cast<int>(x) < face_right && static_cast<int>(y) >= face_top;
}

// Entries top row first; with_background false: no pixel at entry 0, the
// face of entries 1 to 31 everywhere.
Picture today_picture(bool with_background) {
  // A fixed seed, so each call gives the same picture and cases can name single pixels.
  const Bytes noise = romkit::random_bytes(48 * 56, 77);
  Picture picture = romkit::blank_picture();
  for (std::size_t y = 0; y < 56; ++y) {
    for (std::size_t x = 0; x < 48; ++x) {
      const std::uint8_t n = noise[y * 48 + x];
      // With a background the face stops at entry 30, which leaves 31 free for a new colour.
      // Without one the face uses 1 to 31, and the only entry without pixels is 0.
      picture[y][x] = static_cast<std::uint8_t>(with_background ? (in_face(x, y) ? 1 + n % 30 : 0) : 1 + n % 31);
    }
  }
  return picture;
}

// A file as its pixels' colours: an id below 32 is the colour today's entry of
// that number has, an id of 32 or more is extra[id - 32].
struct Edit {
  // Top row first, like a decoded picture; bitmap_of turns the rows round. An id of 32 or more
  // must have its colour in extra.
  Picture ids;
  Words extra;
};

// The BMP of an edit whose colour table holds today's colours in the order
// order gives (entry j: today's entry order[j]), then the extra colours.
Bytes bitmap_of(const Edit& edit, const std::vector<int>& order) {
  const Words words = today_words();
  // The inverse of order: which file value shows a given id. With the reversed order, today's
  // entry 9 lies at file entry 22, so value_of[9] is 22. The order must name each of 0 to 31 once,
  // or some ids would keep value 0 and show a wrong colour.
  std::vector<std::uint8_t> value_of(32 + edit.extra.size());
  BitmapFields f;
  f.colour_table.clear();
  auto put = [&](std::uint16_t word) {
    const auto [red, green, blue] = romkit::rgb_of_word(word);
    // A bitmap's table stores blue first, then green and red, and a fourth byte of 0.
    f.colour_table.insert(f.colour_table.end(), {blue, green, red, 0});
  };
  for (std::size_t j = 0; j < 32; ++j) {
    put(words[static_cast<std::size_t>(order[j])]);
    value_of[static_cast<std::size_t>(order[j])] = static_cast<std::uint8_t>(j);
  }
  for (std::size_t k = 0; k < edit.extra.size(); ++k) {
    put(edit.extra[k]);
    value_of[32 + k] = static_cast<std::uint8_t>(32 + k);
  }
  f.colours_used = static_cast<std::uint32_t>(32 + edit.extra.size());
  f.pixels.assign(48 * 56, 0);
  for (std::size_t y = 0; y < 56; ++y) {
    // Goes from id to file value and from top-down to bottom-up rows in one step; the picture
    // stays the same whatever the order of the table.
    for (std::size_t x = 0; x < 48; ++x) f.pixels[(55 - y) * 48 + x] = value_of[edit.ids[y][x]];
  }
  return romkit::build_bitmap(f);
}

std::vector<int> game_order() {
  std::vector<int> order(32);
  for (int j = 0; j < 32; ++j) order[static_cast<std::size_t>(j)] = j;
  return order;
}

std::vector<int> reversed() {
  std::vector<int> order = game_order();
  std::reverse(order.begin(), order.end());
  return order;
}

// Entry 0 of the file holds a face colour (today's entry 1), the background last.
std::vector<int> rotated() {
  std::vector<int> order(32);
  // File entry j holds today's entry j + 1, and entry 31 wraps round to today's 0. The background
  // thus has value 31 in the file, so a tool that copied file values straight to entries would
  // draw the background and hide a face colour.
  for (int j = 0; j < 32; ++j) order[static_cast<std::size_t>(j)] = (j + 1) % 32;
  return order;
}

// What the game shows at each pixel, as colour words.
std::vector<std::vector<std::uint16_t>> shown_words(const Bytes& portrait) {
  const Picture entries = romkit::picture_from_tiles(portrait);
  std::vector<std::vector<std::uint16_t>> out(56, std::vector<std::uint16_t>(48));
  for (std::size_t y = 0; y < 56; ++y) {
    // A colour is 15 bits, five a channel, and the mask drops the top bit, which takes no part in
    // what is shown.
    for (std::size_t x = 0; x < 48; ++x) out[y][x] = romkit::palette_word(portrait, entries[y][x]) & 0x7FFF;
  }
  return out;
}

struct Result {
  Picture today;     // entries before the insert
  Picture entries;   // and after
  Bytes before, after;
};

struct EditCase {
  const char* what;
  bool with_background;
  std::function<Edit(const Picture& today)> edit;  // the file's colours
  // Also decides the route: with a function the case inserts a BMP, without one the loop makes a
  // PNG through PIL and adds /png to the command.
  std::function<Bytes(const Edit&)> file;           // its bytes (a BMP), or empty: made by PIL from the BMP in game order
  std::string pil;                                  // Python on im (the BMP) saving f, a PNG
  std::string warnings;                             // printed before the inserting line
  std::function<::testing::AssertionResult(const Result&, const Edit&)> check;
  bool ids_are_colours = true;  // the edit's ids name its colours (false: its own table, or PIL's greys)
};

::testing::AssertionResult only_tile_changes(const Result& r, std::size_t x, std::size_t y) {
  // The picture is 6 tiles wide and a tile 8 pixels square: x 21, y 20 lies in tile 2 * 6 + 2 =
  // 14, whose 40 bytes (five bit planes of 8 rows) are 560 to 599. The palette after the tiles is
  // compared as well, so a changed colour word also fails.
  const std::size_t tile = (y / 8) * 6 + x / 8;
  for (std::size_t i = 0; i < romkit::portrait_bytes; ++i) {
    if (i / 40 == tile && i < romkit::tile_bytes) continue;
    if (r.before[i] != r.after[i]) {
      return ::testing::AssertionFailure() << "byte " << i << " changed: 0x" << std::hex << int{r.before[i]} << " to 0x"
                                           << int{r.after[i]} << std::dec << ", outside tile " << tile;
    }
  }
  return ::testing::AssertionSuccess();
}

// Entry 0 has exactly the pixels it had.
::testing::AssertionResult entry_0_kept(const Result& r) {
  for (std::size_t y = 0; y < 56; ++y) {
    for (std::size_t x = 0; x < 48; ++x) {
      // Compares both ways: a pixel that left entry 0 and one that joined it both fail, while
      // moves between the drawn entries pass.
      if ((r.today[y][x] == 0) != (r.entries[y][x] == 0)) {
        return ::testing::AssertionFailure() << "x " << x << ", y " << y << ": entry " << int{r.today[y][x]}
                                             << " before, " << int{r.entries[y][x]} << " after";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// Pixels whose colour the file left as it was keep their entries.
::testing::AssertionResult untouched_kept(const Result& r, const Edit& e) {
  for (std::size_t y = 0; y < 56; ++y) {
    for (std::size_t x = 0; x < 48; ++x) {
      // A pixel counts as untouched when the file gives it the colour of the entry it has today.
      // Repainted pixels are skipped here, so a case must check them itself.
      if (e.ids[y][x] == r.today[y][x] && r.entries[y][x] != r.today[y][x]) {
        return ::testing::AssertionFailure() << "untouched pixel x " << x << ", y " << y << " moved from entry "
                                             << int{r.today[y][x]} << " to " << int{r.entries[y][x]};
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// A random picture of ids below 32, none of them extra colours: random_pixels'
// values, bottom row first.
Edit random_edit(std::uint32_t seed) {
  Edit e{romkit::blank_picture(), {}};
  const Bytes pixels = romkit::random_pixels(seed);
  // Index 0 is the bottom left pixel: i = 0 goes to row 55, and i = 48 to row 54.
  for (std::size_t i = 0; i < pixels.size(); ++i) e.ids[55 - i / 48][i % 48] = pixels[i];
  return e;
}

// The bytes the colour table's own order gives: BMP entries 0-31 as the
// palette, pixels as they are (all below 32).
Bytes by_the_table(const Edit& e, const std::vector<int>& order) {
  // Computes the expected bytes without the tool: the palette in the file's order, and each id
  // replaced by the place its colour has in that order. Both must be changed together for the
  // picture to look the same.
  const Words words = today_words();
  Words palette;
  Picture values = e.ids;
  std::vector<std::uint8_t> value_of(32);
  for (std::size_t j = 0; j < 32; ++j) {
    palette.push_back(words[static_cast<std::size_t>(order[j])]);
    value_of[static_cast<std::size_t>(order[j])] = static_cast<std::uint8_t>(j);
  }
  for (auto& row : values) {
    for (auto& v : row) v = value_of[v];
  }
  return romkit::portrait_data(values, palette);
}

}  // namespace edits

// Each case derives a file from today's portrait, inserts it and looks at the entries as well as
// the colours, because a file can look right in the game and still have scattered its pixels over
// other entries. The first cases are edits, which keep today's entries; the last three files are
// to be taken as their tables give them.
TEST_F(InsertColours, AnEditKeepsTheEntriesOfWhatItLeftAlone) {
  using namespace edits;
  const std::string python = harness::python_with_pil();
  const Words words = today_words();
  // The cases name a colour by the entry that holds it, which is only possible while no two
  // entries are alike. An ASSERT, since nothing below would mean much otherwise.
  for (std::size_t i = 0; i < 32; ++i) {
    for (std::size_t j = 0; j < i; ++j) ASSERT_NE(words[i], words[j]) << "today's colours differ";
  }
  const std::uint16_t new_colour = romkit::snes_colour(31, 0, 1), second_colour = romkit::snes_colour(0, 31, 1);
  const auto unchanged = [](const Picture& today) { return Edit{today, {}}; };
  const std::string entry_0_warning = [] {
    return "WARNING: " + portrait_name(0) + ": entry 0, which the console may not draw, now holds 100 pixels of other entries\n";
  }();
  const EditCase cases[] = {
      {"reversed table, one pixel repainted with entry 9's colour: only its tile changes", true,
       [](const Picture& today) {
         Edit e{today, {}};
         // Takes 10 where the pixel is at entry 9 already, so the file always differs from today's
         // portrait in this one pixel.
         e.ids[20][21] = today[20][21] == 9 ? 10 : 9;
         return e;
       },
       [](const Edit& e) { return bitmap_of(e, reversed()); }, "", "",
       [](const Result& r, const Edit& e) {
         if (r.entries[20][21] != e.ids[20][21]) return ::testing::AssertionFailure() << "the pixel is at entry " << int{r.entries[20][21]};
         return only_tile_changes(r, 21, 20);
       }},
      {"entry 0 of the table holds a face colour; face pixels painted in the background's grey, background pixels in "
       "a face colour",
       true,
       [](const Picture& today) {
         Edit e{today, {}};
         // Two opposite changes: ten face pixels get the background's colour, which must not put
         // them in undrawn entry 0, and eight background pixels get a face colour, which must
         // bring them out of it.
         for (std::size_t x = 10; x < 20; ++x) e.ids[30][x] = 0;  // face painted grey
         for (std::size_t x = 0; x < 8; ++x) e.ids[40][x] = 12;   // background painted with entry 12's colour
         return e;
       },
       [](const Edit& e) { return bitmap_of(e, rotated()); }, "", "",
       [](const Result& r, const Edit& e) {
         for (std::size_t x = 0; x < 8; ++x) {
           if (r.entries[40][x] != 12) return ::testing::AssertionFailure() << "a painted background pixel went to entry " << int{r.entries[40][x]};
         }
         for (std::size_t x = 10; x < 20; ++x) {
           // The grey exists today only in entry 0, so drawing it takes a second entry with the
           // same colour, and 31 is the only one free.
           if (r.entries[30][x] != 31) return ::testing::AssertionFailure() << "a face pixel painted grey went to entry " << int{r.entries[30][x]};
         }
         // entry_0_kept expects no traffic through entry 0, but eight pixels have rightly left it.
         // The copy's picture of today is corrected for the repainted pixels, so the check still
         // catches any other pixel that moves.
         Result kept = r;
         for (std::size_t x = 10; x < 20; ++x) kept.today[30][x] = 31;  // the grey face pixels in the free entry
         for (std::size_t x = 0; x < 8; ++x) kept.today[40][x] = 12;
         if (auto a = entry_0_kept(kept); !a) return a;
         return untouched_kept(r, e);
       }},
      {"a desaturated copy: every entry recoloured to a grey", true, unchanged, nullptr,
       "im.convert('L').save(f)\n", "",
       [](const Result& r, const Edit&) {
         // Entry 5 has the background's grey in this copy. If pixels were placed by colour alone,
         // the two would end up in one entry, and part of the face would go undrawn.
         if (auto a = entry_0_kept(r); !a) return a;
         // Each entry's pixels stay together; an entry whose grey no other entry shares keeps its place.
         std::vector<int> went(32, -1);
         std::vector<std::uint16_t> grey(32);
         const auto shown = shown_words(r.after);
         for (std::size_t y = 0; y < 56; ++y) {
           for (std::size_t x = 0; x < 48; ++x) {
             const int from = r.today[y][x], to = r.entries[y][x];
             if (went[static_cast<std::size_t>(from)] < 0) went[static_cast<std::size_t>(from)] = to;
             // The first pixel of an entry sets where that entry went, and each later one must
             // agree. Entries may be joined when their greys meet, but one entry may not be split
             // over two.
             if (went[static_cast<std::size_t>(from)] != to) return ::testing::AssertionFailure() << "entry " << from << " split";
             grey[static_cast<std::size_t>(from)] = shown[y][x];
           }
         }
         int kept = 0;
         for (std::size_t e = 1; e < 31; ++e) {
           bool shared = false;
           // Entry 0 counts as a partner, since a grey shared with the background is shared too;
           // entry 31 is left out because no pixel has it.
           for (std::size_t o = 0; o < 31; ++o) shared = shared || (o != e && grey[o] == grey[e]);
           if (!shared && went[e] != static_cast<int>(e)) return ::testing::AssertionFailure() << "entry " << e << " moved to " << went[e];
           kept += shared ? 0 : 1;
         }
         // These two checks guard the fixture: without the shared grey, or with hardly any entry
         // that has a grey of its own, the loops above would pass without testing anything.
         if (grey[5] != grey[0]) return ::testing::AssertionFailure() << "the fixture: entry 5 is to share the background's grey";
         if (kept < 5) return ::testing::AssertionFailure() << "the fixture: too few entries with greys of their own";
         return ::testing::AssertionSuccess();
       },
       false},
      {"an RGB copy with the whole background recoloured to a face colour: it stays entry 0", true,
       [](const Picture& today) {
         Edit e{today, {}};
         for (auto& row : e.ids) {
           // The background now has exactly the colour of face entry 12, and an RGB file holds no
           // entry numbers to tell them apart. Only today's picture can say which pixels belong to
           // entry 0.
           for (auto& id : row) id = static_cast<std::uint8_t>(id == 0 ? 12 : id);
         }
         return e;
       },
       nullptr, "im.convert('RGB').save(f)\n", "",
       [](const Result& r, const Edit&) {  // every pixel keeps its entry: the tiles as they were
         // Only the tile bytes are compared, because the palette has to change: entry 0's word
         // becomes the new background colour.
         return harness::same_bytes(Bytes(r.after.begin(), r.after.begin() + romkit::tile_bytes),
                                    Bytes(r.before.begin(), r.before.begin() + romkit::tile_bytes));
       }},
      {"an RGB copy with a box of a new colour, no entry free but entry 0", false,
       [&](const Picture& today) {
         Edit e{today, {new_colour}};
         // The box covers 10 by 10 pixels, the 100 in the warning. Entries 1 to 31 are all in use
         // around it, so the new colour has nowhere to go but entry 0, and the tool has to say so.
         for (std::size_t y = 10; y < 20; ++y) {
           for (std::size_t x = 10; x < 20; ++x) e.ids[y][x] = 32;
         }
         return e;
       },
       nullptr, "im.convert('RGB').save(f)\n", entry_0_warning,
       [](const Result& r, const Edit& e) {
         for (std::size_t y = 0; y < 56; ++y) {
           for (std::size_t x = 0; x < 48; ++x) {
             if ((e.ids[y][x] == 32) != (r.entries[y][x] == 0)) {
               return ::testing::AssertionFailure() << "x " << x << ", y " << y << " at entry " << int{r.entries[y][x]};
             }
           }
         }
         return untouched_kept(r, e);
       }},
      {"the game's order with new colours at entries 32 and 33: as the table gives them", true,
       [&](const Picture& today) {
         Edit e{today, {new_colour, second_colour}};
         for (auto& row : e.ids) {
           // Entries 7 and 9 give their pixels to 5, which makes room for the two new colours in
           // entries below 31.
           for (auto& id : row) id = static_cast<std::uint8_t>(id == 7 || id == 9 ? 5 : id);
         }
         for (std::size_t y = 10; y < 15; ++y) {
           // Read from the top, the picture shows 33 before 32, yet 32 is to get entry 7 and 33
           // entry 9. Places are handed out by table order, not by the order in which colours
           // appear.
           for (std::size_t x = 10; x < 20; ++x) e.ids[y][x] = 33, e.ids[y + 10][x] = 32;  // 33 above 32
         }
         return e;
       },
       [](const Edit& e) { return bitmap_of(e, game_order()); }, "", moved,
       [](const Result& r, const Edit& e) {
         Edit expected = e;
         for (auto& row : expected.ids) {
           for (auto& id : row) id = static_cast<std::uint8_t>(id == 32 ? 7 : id == 33 ? 9 : id);
         }
         Words palette = today_words();
         palette[7] = romkit::snes_colour(31, 0, 1), palette[9] = romkit::snes_colour(0, 31, 1);
         // Compares the whole portrait, so the palette words of the entries nobody touched must
         // also be as they were.
         return harness::same_bytes(r.after, romkit::portrait_data(expected.ids, palette));
       }},
      {"a new face in new colours: as the table gives it", true,
       [](const Picture&) { return random_edit(3); },
       [](const Edit& e) {
         BitmapFields f;
         f.colour_table = romkit::distinct_colour_table(32);
         f.pixels.assign(48 * 56, 0);
         for (std::size_t y = 0; y < 56; ++y) {
           // The ids serve directly as file values here, as the table is not today's; this is why
           // the case turns the check by today's colours off.
           for (std::size_t x = 0; x < 48; ++x) f.pixels[(55 - y) * 48 + x] = e.ids[y][x];
         }
         return romkit::build_bitmap(f);
       },
       "", "",
       [](const Result& r, const Edit& e) {
         Words palette;
         const Bytes table = romkit::distinct_colour_table(32);
         for (std::size_t i = 0; i < 32; ++i) palette.push_back(word_of_entry(table, i));
         return harness::same_bytes(r.after, romkit::portrait_data(e.ids, palette));
       },
       false},
      {"a random picture in the reversed table's colours, sharing them all: as the table gives it", true,
       [](const Picture&) { return random_edit(4); },
       [](const Edit& e) { return bitmap_of(e, reversed()); }, "", "",
       [](const Result& r, const Edit& e) { return harness::same_bytes(r.after, by_the_table(e, reversed())); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Picture today = today_picture(c.with_background);
    const Bytes before = romkit::portrait_data(today, words);
    // Starts from the first image each time and writes today's portrait into slot 0, so the result
    // of one case cannot become the starting point of the next.
    Bytes rom = original;
    romkit::put_bytes(rom, slot0_offset, before);
    write_rom(rom);
    const Edit edit = c.edit(today);
    std::vector<std::string> args = {"/insert", "rom_name.sfc"};
    const std::string name = portrait_name(0, c.file ? "bmp" : "png");
    // Both kinds of file are removed, so a case cannot insert a portrait left behind by the one
    // before it.
    fs::remove(dir / portrait_file(0));
    fs::remove(dir / "portraits/00.png");
    if (c.file) {
      romkit::write_file(dir / portrait_file(0), c.file(edit));
    } else {
      // The skip leaves the whole test, so without PIL the BMP cases further down are not run
      // either.
      if (python.empty()) GTEST_SKIP() << "needs Python's PIL (Debian's python3-pil)";
      romkit::write_file(dir / "portraits/in.bmp", bitmap_of(edit, game_order()));
      const auto made = harness::run_program(
          python, {"-c", "import sys\nfrom PIL import Image\nf = 'portraits/00.png'\nim = Image.open('portraits/in.bmp')\n" + c.pil},
          dir.path());
      ASSERT_EQ(made.status, 0) << made.err;
      // Goes between /insert and the image's name: the command becomes /insert /png rom_name.sfc.
      args.insert(args.begin() + 1, "/png");
    }
    const auto result = run(args);
    EXPECT_EQ(result.status, 0) << result.out;
    std::string expected = c.warnings + portrait_rom::inserting_line(0, slot0_address, slot0_offset, false);
    // The expected lines were built with the BMP's name, and a PNG case must see its own. The
    // search goes on behind each replacement, because for a BMP the new text equals the old and
    // would otherwise be found again for ever.
    for (std::size_t at = 0; (at = expected.find(portrait_name(0), at)) != std::string::npos; at += name.size()) {
      expected.replace(at, portrait_name(0).size(), name);
    }
    EXPECT_EQ(result.out, expected + rest_of_run());
    const Bytes after_rom = read_rom();
    const Bytes after(after_rom.begin() + slot0_offset, after_rom.begin() + slot0_offset + romkit::portrait_bytes);
    // The game shows every pixel in the file's colour.
    if (c.ids_are_colours) {
      const auto shown = shown_words(after);
      for (std::size_t y = 0; y < 56; ++y) {
        for (std::size_t x = 0; x < 48; ++x) {
          const std::uint8_t id = edit.ids[y][x];
          // Ids from 32 up index the extra colours, so id 33 is extra[1].
          const std::uint16_t wanted = id < 32 ? words[id] : edit.extra[id - 32u];
          ASSERT_EQ(shown[y][x], wanted) << "x " << x << ", y " << y;
        }
      }
    }
    EXPECT_TRUE(c.check(Result{today, romkit::picture_from_tiles(after), before, after}, edit));
  }
}

// Entry 0 and the anchored rules, one portrait and one file each: what each
// pixel's entry and each palette word come to, and what the insert says.
namespace anchored {

using edits::Words;
using romkit::Picture;

// A picture of vertical bands, one entry each, equally wide.
Picture bands(const std::vector<std::uint8_t>& entries) {
  Picture p = romkit::blank_picture();
  // The list must hold 1 to 48 entries: none would divide by zero, and more would make the width
  // 0. Three entries give bands of 16 columns; if the width does not divide 48, the last band
  // takes the columns left over.
  const std::size_t width = 48 / entries.size();
  for (auto& row : p) {
    for (std::size_t x = 0; x < 48; ++x) row[x] = entries[std::min(x / width, entries.size() - 1)];
  }
  return p;
}

// Entry 0 the top row (48 pixels), the rest entries 1 to 31 in turn (85 or
// more each): every entry used.
Picture all_entries() {
  Picture p = romkit::blank_picture();
  for (std::size_t y = 1; y < 56; ++y) {
    // 55 rows of 48 are 2640 pixels, a little over 85 for each of the 31 entries. Pixel x 10, y
    // 30, which two cases repaint, has entry 1 + 1402 % 31 = 8, so repainting it leaves entry 8 in
    // use.
    for (std::size_t x = 0; x < 48; ++x) p[y][x] = static_cast<std::uint8_t>(1 + ((y - 1) * 48 + x) % 31);
  }
  return p;
}

// A background (entry 0) around a face of entries 1 to last.
Picture face(int last) {
  Picture p = romkit::blank_picture();
  const Bytes noise = romkit::random_bytes(48 * 56, 78);
  for (std::size_t y = 0; y < 56; ++y) {
    for (std::size_t x = 0; x < 48; ++x) {
      // Values run from 1 to last, so the entries above last are free: face(30) leaves one and
      // face(29) two. Pixels outside the face keep the blank picture's entry 0.
      if (edits::in_face(x, y)) p[y][x] = static_cast<std::uint8_t>(1 + noise[y * 48 + x] % last);
    }
  }
  return p;
}

bool in_background(std::size_t x, std::size_t y) { return !edits::in_face(x, y); }

const std::uint16_t red = romkit::snes_colour(31, 0, 0), green = romkit::snes_colour(0, 31, 0);
const std::uint16_t new_a = romkit::snes_colour(31, 31, 1), new_b = romkit::snes_colour(1, 31, 31);

// A file: its table and its pixel values (top row first); saved as an RGB PNG
// (by PIL, from the same as a BMP) or as that BMP.
struct File {
  Words table;
  Picture values;
  // An RGB file carries colours only, so today's entries have to be found again from the picture;
  // a BMP also brings its table and values, which can be in the game's order.
  bool rgb;
};

// The portrait's own picture and colours as a BMP in the game's order: the
// dump's file, for a case to change.
File own(const Picture& today, const Words& words, bool rgb) { return File{words, today, rgb}; }

// Sets the pixels where at(x, y) holds to a colour, added to the table.
void paint(File& f, std::uint16_t colour, const std::function<bool(std::size_t, std::size_t)>& at) {
  f.table.push_back(colour);
  // The new colour's index is the table's last: on a file from own the first paint gets value 32
  // and the second 33. A later paint wins where two areas overlap.
  const auto value = static_cast<std::uint8_t>(f.table.size() - 1);
  for (std::size_t y = 0; y < 56; ++y) {
    for (std::size_t x = 0; x < 48; ++x) {
      if (at(x, y)) f.values[y][x] = value;
    }
  }
}

Bytes bitmap(const File& f) {
  BitmapFields b;
  b.colour_table.clear();
  for (const std::uint16_t w : f.table) {
    const auto [r, g, bl] = romkit::rgb_of_word(w);
    b.colour_table.insert(b.colour_table.end(), {bl, g, r, 0});
  }
  while (b.colour_table.size() < 4 * 32) b.colour_table.insert(b.colour_table.end(), {0, 0, 0, 0});
  // Counts the entries after padding to 32, so a file with two colours still declares a full
  // table. The padding shows in no pixel and is gone once PIL has saved the picture as RGB.
  b.colours_used = static_cast<std::uint32_t>(b.colour_table.size() / 4);
  b.pixels.assign(48 * 56, 0);
  for (std::size_t y = 0; y < 56; ++y) {
    for (std::size_t x = 0; x < 48; ++x) b.pixels[(55 - y) * 48 + x] = f.values[y][x];
  }
  return romkit::build_bitmap(b);
}

struct Outcome {
  Picture today, entries;
  // Taken without the mask that shown_words applies, so a stray top bit in a palette word would be
  // noticed.
  Words palette;  // the 32 words as stored
  Bytes before, after;
};

struct Case {
  const char* what;
  Picture today;
  Words words;
  std::function<File(const Picture&, const Words&)> file;
  std::string says;  // the lines before the inserting line, %s for the file's name; or the refusal
  // An empty check marks the case as a refusal, and says is then the complete output instead of
  // its beginning.
  std::function<::testing::AssertionResult(const Outcome&)> check = nullptr;  // none: refused (65), nothing written
};

::testing::AssertionResult at(const Outcome& o, std::size_t x, std::size_t y, int entry) {
  if (o.entries[y][x] == entry) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "x " << x << ", y " << y << " is at entry " << int{o.entries[y][x]}
                                       << ", expected " << entry;
}

::testing::AssertionResult word(const Outcome& o, int entry, std::uint16_t expected) {
  if (o.palette[static_cast<std::size_t>(entry)] == expected) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "entry " << entry << " is 0x" << std::hex << o.palette[static_cast<std::size_t>(entry)]
                                       << ", expected 0x" << expected;
}

// Every pixel where where(x, y) holds is at entry k(x, y, today's entry).
::testing::AssertionResult all_at(const Outcome& o, const std::function<bool(std::size_t, std::size_t)>& where,
                                  const std::function<int(int)>& entry_from_today) {
  // Asks the caller for the expected entry as a function of today's, so one call can cover both
  // "stays where it was" and "goes to entry 3". An area without pixels passes.
  for (std::size_t y = 0; y < 56; ++y) {
    for (std::size_t x = 0; x < 48; ++x) {
      if (!where(x, y)) continue;
      if (auto a = at(o, x, y, entry_from_today(o.today[y][x])); !a) return a;
    }
  }
  return ::testing::AssertionSuccess();
}

const auto same_entry = [](int e) { return e; };

}  // namespace anchored

// Each case sets up one portrait and one file around a single rule, with the free entries counted
// so that only one outcome is right. The checks look at entries and stored palette words, and the
// printed lines must match exactly, down to the number of pixels.
TEST_F(InsertColours, EntryZeroAndTheAnchoredRules) {
  using namespace anchored;
  const std::string python = harness::python_with_pil();
  const Words words = edits::today_words();
  Words red_green = words;
  red_green[1] = red, red_green[2] = green;
  // Entry 1 is red and every other word 0, so the new colours of the half-kept case match nothing
  // that is already there.
  Words all_red(32, 0);
  all_red[1] = red;
  // Entries 1 and 2 look the same, so an RGB file cannot tell their pixels apart. Getting every
  // byte back is possible only if each pixel is given the entry it has today.
  Words twin_reds = red_green;
  twin_reds[2] = red;
  // Entry 5 repeats entry 0's colour, one drawn and one perhaps not; the case that uses it shows
  // that the two do not count as twins to be merged.
  Words entry_5_as_0 = words;
  entry_5_as_0[5] = words[0];
  const std::string entry_0 = "WARNING: %s: entry 0, which the console may not draw, now holds ";
  const std::string background = "WARNING: %s: the pixels of entry 0, which the console may not draw, now show ";

  const Case cases[] = {
      {"a new picture in two colours, RGB: entry 0 takes the top row's colour", romkit::picture_from_tiles(romkit::random_bytes(1680, 9)), words,
       [](const Picture& today, const Words&) {
         File f{{new_a}, today, true};
         // The values start as today's picture only to have the right size; all of them are
         // overwritten with 0, the first colour.
         for (auto& row : f.values) row.assign(48, 0);
         paint(f, new_b, [](std::size_t, std::size_t y) { return y >= 28; });
         return f;
       },
       "",
       [](const Outcome& o) {
         if (auto a = word(o, 0, new_a); !a) return a;
         if (auto a = word(o, 1, new_b); !a) return a;
         return at(o, 0, 55, 1);
       }},
      {"exactly half the pixels kept (the top 28 rows, red at entry 1), the rest in two new colours: an edit", bands({1}),
       all_red,
       [](const Picture& today, const Words&) {
         File f{{red}, today, true};
         // Today every pixel is at entry 1. The file keeps 28 of 56 rows red, 1344 of 2688 pixels,
         // so exactly half is enough to count as an edit. Taken as a new picture, red would go to
         // entry 0 as the top row's colour and not stay at 1.
         for (auto& row : f.values) row.assign(48, 0);
         paint(f, 0x0010, [](std::size_t, std::size_t y) { return y >= 28 && y < 42; });
         paint(f, 0x4010, [](std::size_t, std::size_t y) { return y >= 42; });
         return f;
       },
       "",
       [](const Outcome& o) {
         for (const auto& [e, w] : std::vector<std::pair<int, std::uint16_t>>{{0, 0}, {1, red}, {2, 0x0010}, {3, 0x4010}}) {
           if (auto a = word(o, e, w); !a) return a;
         }
         return at(o, 0, 0, 1);
       }},
      {"no pixel at entry 0, half of entry 2's block repainted: the new colour takes entry 3, not entry 0", bands({1, 2}),
       red_green,
       [](const Picture& today, const Words& w) {
         File f = own(today, w, true);
         // Entry 2 fills columns 24 to 47 and keeps its lower half, so the new colour cannot
         // simply replace it. It needs a free entry, and 0 is to be passed over in favour of 3.
         paint(f, new_a, [](std::size_t x, std::size_t y) { return x >= 24 && y < 28; });
         return f;
       },
       "",
       [](const Outcome& o) {
         const auto repainted = [](std::size_t x, std::size_t y) { return x >= 24 && y < 28; };
         if (auto a = all_at(o, repainted, [](int) { return 3; }); !a) return a;
         return all_at(o, [&](std::size_t x, std::size_t y) { return !repainted(x, y); }, same_entry);
       }},
      {"entries 1, 2, 5; entry 5's block repainted left half one colour, right half another: the first keeps 5, the "
       "second takes 3",
       bands({1, 2, 5}), words,
       [](const Picture& today, const Words& w) {
         File f = own(today, w, true);
         // Entry 5's band is columns 32 to 47 and loses all its pixels, half to each new colour.
         // One of them can inherit the entry; the other takes the lowest free one, 3, as 1 and 2
         // are in use.
         paint(f, new_a, [](std::size_t x, std::size_t) { return x >= 32 && x < 40; });
         paint(f, new_b, [](std::size_t x, std::size_t) { return x >= 40; });
         return f;
       },
       "",
       [](const Outcome& o) {
         if (auto a = all_at(o, [](std::size_t x, std::size_t) { return x >= 32 && x < 40; }, [](int) { return 5; }); !a) return a;
         return all_at(o, [](std::size_t x, std::size_t) { return x >= 40; }, [](int) { return 3; });
       }},
      {"an untouched RGB save of a portrait with red at entries 1 and 2, both used: every byte as it was", bands({1, 2, 3}),
       twin_reds, [](const Picture& today, const Words& w) { return own(today, w, true); }, "",
       [](const Outcome& o) { return harness::same_bytes(o.after, o.before); }},
      {"every entry used, entry 0's row repainted with entry 21's colour, one new pixel: that pixel takes entry 0, "
       "entry 21 keeps its pixels",
       all_entries(), words,
       [](const Picture& today, const Words& w) {
         File f = own(today, w, true);
         // Entry 0 loses its whole row to a colour that entry 21 holds already, so those pixels
         // move to 21 and entry 0 is free. With 1 to 31 all in use it is the only place for the
         // new pixel painted next.
         for (auto& v : f.values[0]) v = 21;
         paint(f, new_a, [](std::size_t x, std::size_t y) { return x == 10 && y == 30; });
         return f;
       },
       entry_0 + "1 pixel of other entries\n",
       [](const Outcome& o) {
         if (auto a = at(o, 10, 30, 0); !a) return a;
         if (auto a = word(o, 0, new_a); !a) return a;
         return all_at(o, [](std::size_t x, std::size_t y) { return !(x == 10 && y == 30); },
                       [](int e) { return e == 0 ? 21 : e; });
       }},
      {"the dump's own file with 18 face pixels painted in entry 0: said, with the 18", face(30), words,
       [](const Picture& today, const Words& w) {
         File f = own(today, w, false);
         // x 10 to 27 is 18 pixels, the number in the warning. The file is in the game's order, so
         // value 0 is taken at its word and the pixels go to entry 0; the insert only reports it.
         for (std::size_t x = 10; x < 28; ++x) f.values[20][x] = 0;
         return f;
       },
       entry_0 + "18 pixels of other entries\n",
       [](const Outcome& o) {
         return all_at(o, [](std::size_t x, std::size_t y) { return y == 20 && x >= 10 && x < 28; }, [](int) { return 0; });
       }},
      {"the same, with entry 31 (no pixel's) recoloured in the table", face(30), words,
       [](const Picture& today, const Words& w) {
         File f = own(today, w, false);
         // No pixel shows the change, yet it must reach the image: a file in the game's order
         // brings its whole palette, and a new colour in an unused entry does not make it another
         // kind of file.
         f.table[31] = new_b;
         for (std::size_t x = 10; x < 28; ++x) f.values[20][x] = 0;
         return f;
       },
       entry_0 + "18 pixels of other entries\n",
       [](const Outcome& o) { return word(o, 31, new_b); }},
      {"the background repainted in two colours with room for both: neither in entry 0, and said", face(29), words,
       [](const Picture& today, const Words& w) {
         File f = own(today, w, true);
         // face(29) leaves entries 30 and 31 free, one for each new colour, so the whole
         // background becomes drawn and entry 0 ends up without pixels.
         paint(f, new_a, [](std::size_t x, std::size_t y) { return in_background(x, y) && y < 28; });
         paint(f, new_b, [](std::size_t x, std::size_t y) { return in_background(x, y) && y >= 28; });
         return f;
       },
       background + "2 colours; the new ones are drawn, none of them in entry 0\n",
       [](const Outcome& o) {
         if (auto a = all_at(o, [](std::size_t x, std::size_t y) { return in_background(x, y) && y < 28; }, [](int) { return 30; }); !a) return a;
         return all_at(o, [](std::size_t x, std::size_t y) { return in_background(x, y) && y >= 28; }, [](int) { return 31; });
       }},
      {"the background repainted in two colours with room for one: the one with fewer pixels takes entry 0", face(30), words,
       [](const Picture& today, const Words& w) {
         File f = own(today, w, true);
         // Only entry 31 is free here. The colour with 800 pixels gets it, and the one with 288
         // goes to entry 0, so that as few pixels as possible may go undrawn.
         paint(f, new_a, [](std::size_t x, std::size_t y) { return in_background(x, y) && y < 6; });   // 288 pixels
         paint(f, new_b, [](std::size_t x, std::size_t y) { return in_background(x, y) && y >= 6; });  // 800
         return f;
       },
       background + "2 colours; the new ones are drawn but one, which takes entry 0 as the colour with the fewest pixels\n",
       [](const Outcome& o) {
         if (auto a = all_at(o, [](std::size_t x, std::size_t y) { return in_background(x, y) && y < 6; }, [](int) { return 0; }); !a) return a;
         return all_at(o, [](std::size_t x, std::size_t y) { return in_background(x, y) && y >= 6; }, [](int) { return 31; });
       }},
      {"every entry used, entry 5 of entry 0's colour, one new pixel: refused, no drawn pixel joins entry 0", all_entries(),
       entry_5_as_0,
       [](const Picture& today, const Words& w) {
         File f = own(today, w, true);
         // The picture has 32 colours, since entries 0 and 5 look alike, and by colours alone it
         // would fit. But merging those two would put drawn pixels in entry 0, so they need an
         // entry each: 32 in use and one more make the 33 of the message.
         paint(f, new_a, [](std::size_t x, std::size_t y) { return x == 10 && y == 30; });
         return f;
       },
       "ERROR: %s needs 33 entries: entry 0, which the console may not draw, holds a colour its drawn pixels show too; "
       "give those pixels another colour, or free an entry\n"},
      {"the dump's own file with entry 20, which no pixel uses, set to entry 1's red: in the game's order, written",
       bands({1, 2}), red_green,
       [](const Picture& today, const Words& w) {
         File f = own(today, w, false);
         // The table now holds red twice, at 1 and 20. The file must still be recognised as being
         // in the game's order and keep both, where a search by colour might fold them together.
         f.table[20] = red;
         return f;
       },
       "", [](const Outcome& o) { return word(o, 20, red); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes before = romkit::portrait_data(c.today, c.words);
    Bytes rom = original;
    romkit::put_bytes(rom, slot0_offset, before);
    write_rom(rom);
    // Built from the same picture and words that were just written to the image, so whatever the
    // case does not change matches today's portrait exactly.
    const File file = c.file(c.today, c.words);
    fs::remove(dir / portrait_file(0));
    fs::remove(dir / "portraits/00.png");
    std::vector<std::string> args = {"/insert", "rom_name.sfc"};
    std::string name = portrait_name(0);
    if (file.rgb) {
      if (python.empty()) GTEST_SKIP() << "needs Python's PIL (Debian's python3-pil)";
      romkit::write_file(dir / "portraits/in.bmp", bitmap(file));
      const auto made = harness::run_program(
          python, {"-c", "from PIL import Image\nImage.open('portraits/in.bmp').convert('RGB').save('portraits/00.png')\n"},
          dir.path());
      ASSERT_EQ(made.status, 0) << made.err;
      fs::remove(dir / "portraits/in.bmp");
      args.insert(args.begin() + 1, "/png");
      name = portrait_name(0, "png");
    } else {
      romkit::write_file(dir / portrait_file(0), bitmap(file));
    }
    std::string says = c.says;
    // The position is not moved on after a replacement, which ends all the same because the name
    // put in holds no %s itself.
    for (std::size_t at = 0; (at = says.find("%s", at)) != std::string::npos;) says.replace(at, 2, name);
    const auto result = run(args);
    const Bytes after_rom = read_rom();
    if (!c.check) {
      EXPECT_EQ(result.status, 65);
      EXPECT_EQ(result.out, says);
      // Compared with this case's own image, which already contains its portrait, and not with
      // original.
      EXPECT_TRUE(harness::same_bytes(after_rom, rom)) << "nothing reaches the image";
      continue;
    }
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(result.out, says + "inserting " + name + " into ROM file location 0x0C0000\n" + rest_of_run());
    const Bytes after(after_rom.begin() + slot0_offset, after_rom.begin() + slot0_offset + romkit::portrait_bytes);
    // The game shows every pixel in the file's colour.
    const auto shown = edits::shown_words(after);
    for (std::size_t y = 0; y < 56; ++y) {
      for (std::size_t x = 0; x < 48; ++x) {
        // The file's colour is looked up through its own table, before padding and PIL, so the
        // whole way from there to the palette in the image is covered.
        ASSERT_EQ(shown[y][x], file.table[file.values[y][x]] & 0x7FFF) << "x " << x << ", y " << y;
      }
    }
    Words palette;
    for (int i = 0; i < 32; ++i) palette.push_back(romkit::palette_word(after, i));
    EXPECT_TRUE(c.check(Outcome{c.today, romkit::picture_from_tiles(after), palette, before, after}));
  }
}
