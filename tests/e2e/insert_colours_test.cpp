// The insert's colours: whatever colour-table entries a bitmap's pixels use,
// every pixel the game shows afterwards has the colour the file gives it, or
// the bitmap is refused and the image left alone.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bitmap_builder.h"
#include "portrait_rom.h"
#include "tool_test.h"

namespace {

namespace fs = std::filesystem;
using portrait_rom::portrait_file;
using portrait_rom::portrait_name;
using romkit::BitmapFields;
using romkit::Bytes;

constexpr std::uint32_t slot0_address = 0x988000;
constexpr std::size_t slot0_offset = 0x0C0000;

std::uint16_t word_of_entry(const Bytes& table, std::size_t index) {
  if (4 * index + 2 >= table.size()) return 0;  // no entry: black, as the tool takes it
  return romkit::snes_colour(table[4 * index + 2] >> 3, table[4 * index + 1] >> 3, table[4 * index] >> 3);
}

// Fills a 10 x 10 square (top left at left, 5) of a bottom-up pixel block.
void fill_square(Bytes& pixels, std::uint8_t value, int left = 5) {
  for (int y = 5; y < 15; ++y) {
    for (int x = left; x < left + 10; ++x) pixels[static_cast<std::size_t>((55 - y) * 48 + x)] = value;
  }
}

// Entry twin takes entry of's colour, in its own 5-bit grid cell's other shade.
void make_twin(BitmapFields& f, std::size_t twin, std::size_t of) {
  for (std::size_t i = 0; i < 3; ++i) f.colour_table[4 * twin + i] = f.colour_table[4 * of + i] | 3;
}

// Every pixel of value 31 becomes 30: entry 31 is free.
void free_entry_31(BitmapFields& f) {
  for (auto& p : f.pixels) p = static_cast<std::uint8_t>(p == 31 ? 30 : p);
}

const std::string more = "WARNING: bitmap has more than 32 colors, using first 32 only\n";
const std::string less = "WARNING: bitmap has less than 32 colors, no biggie\n";
const std::string moved = "WARNING: " + portrait_name(0) +
                          " uses colour-table entries above 31; its colours were moved into entries 0 to 31\n";
const std::string beyond = "ERROR: " + portrait_name(0) + " has pixels beyond its colour table\n";
const std::string too_many =
    "ERROR: " + portrait_name(0) + " has 33 colours; a portrait holds 32: reduce it to 32 and save it again\n";

struct ColourCase {
  const char* what;
  std::function<void(BitmapFields&)> build;
  std::string out;       // before the "inserting" line, or the whole output when refused
  int status;
  // Each (value, entry): every pixel of that value in the file must show that
  // palette entry in the image.
  std::vector<std::pair<int, int>> probes = {};
};

class InsertColours : public ToolTest {
 protected:
  void SetUp() override {
    original = romkit::blank_rom();
    romkit::set_portrait_address(original, 0, slot0_address);
    romkit::put_bytes(original, slot0_offset, romkit::random_bytes(romkit::portrait_bytes, 5));
    write_rom(original);
    fs::create_directory(dir / "portraits");
  }
  static std::string rest_of_run() {
    std::string out;
    for (int slot = 1; slot < 170; ++slot) out += portrait_rom::compressed_line(slot, 0);
    return out;
  }
  // Every pixel of the inserted portrait against the file's own colour there.
  ::testing::AssertionResult colours_right(const BitmapFields& file, const std::vector<std::pair<int, int>>& probes) {
    const Bytes rom = read_rom();
    const Bytes portrait(rom.begin() + slot0_offset, rom.begin() + slot0_offset + romkit::portrait_bytes);
    const romkit::Picture picture = romkit::picture_from_tiles(portrait);
    for (std::size_t y = 0; y < 56; ++y) {
      for (std::size_t x = 0; x < 48; ++x) {
        const std::uint8_t value = file.pixels[(55 - y) * 48 + x];
        const int entry = picture[y][x];
        const std::uint16_t shown = romkit::palette_word(portrait, entry);
        const std::uint16_t wanted = word_of_entry(file.colour_table, value);
        if (shown != wanted) {
          return ::testing::AssertionFailure() << "x " << x << ", y " << y << ": file value " << int{value}
                                               << " colour 0x" << std::hex << wanted << ", the game shows 0x" << shown
                                               << " (entry " << std::dec << entry << ")";
        }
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

TEST_F(InsertColours, EveryPixelKeepsItsColourOrTheBitmapIsRefused) {
  const ColourCase cases[] = {
      {"pixels below 32 only", [](BitmapFields&) {}, "", 0},
      {"a new colour at entry 32 goes to the first entry no pixel uses",
       [](BitmapFields& f) {
         f.colours_used = 33;
         f.colour_table = romkit::distinct_colour_table(33);
         for (auto& p : f.pixels) p = static_cast<std::uint8_t>(p == 0 || p == 7 || p == 9 ? 12 : p);
         fill_square(f.pixels, 32);
       },
       more + moved, 0, {{32, 7}}},
      {"the portrait's colours at entries 224 to 255 of a fixed palette",
       [](BitmapFields& f) {
         f.colours_used = 256;
         f.colour_table = romkit::distinct_colour_table(256);
         for (auto& p : f.pixels) p = static_cast<std::uint8_t>(p + 224);
       },
       more + moved, 0, {{255, 0}}},
      {"a colour at entry 40 equal to entry 5 takes entry 5",
       [](BitmapFields& f) {
         f.colours_used = 64;
         f.colour_table = romkit::distinct_colour_table(64);
         for (int i = 0; i < 3; ++i) f.colour_table[4 * 40 + static_cast<std::size_t>(i)] = f.colour_table[4 * 5 + static_cast<std::size_t>(i)] | 7;
         fill_square(f.pixels, 40);
       },
       more + moved, 0, {{40, 5}}},
      {"a colour at entry 40 equal to entry 0 takes entry 0",
       [](BitmapFields& f) {
         f.colours_used = 64;
         f.colour_table = romkit::distinct_colour_table(64);
         make_twin(f, 40, 0);
         fill_square(f.pixels, 40);
       },
       more + moved, 0, {{40, 0}}},
      {"a colour at entry 32 equal to entry 9, which no pixel uses, takes entry 9 rather than free entry 7",
       [](BitmapFields& f) {
         f.colours_used = 33;
         f.colour_table = romkit::distinct_colour_table(33);
         for (auto& p : f.pixels) p = static_cast<std::uint8_t>(p == 7 || p == 9 ? 12 : p);
         make_twin(f, 32, 9);
         fill_square(f.pixels, 32);
       },
       more + moved, 0, {{32, 9}}},
      {"colours used 0: all 256 entries, the portrait's at 224 to 255",
       [](BitmapFields& f) {
         f.colours_used = 0;
         f.colour_table = romkit::distinct_colour_table(256);
         for (auto& p : f.pixels) p = static_cast<std::uint8_t>(p + 224);
       },
       less + moved, 0, {{255, 0}}},
      {"entry 0 takes a new colour once entries 1 to 31 are taken",
       [](BitmapFields& f) {
         f.colours_used = 33;
         f.colour_table = romkit::distinct_colour_table(33);
         for (std::size_t i = 0; i < f.pixels.size(); ++i) f.pixels[i] = static_cast<std::uint8_t>(1 + i % 31);
         fill_square(f.pixels, 32);
       },
       more + moved, 0, {{32, 0}}},
      {"two new colours, one free entry, entry 26 twin of 15: 26 is merged into 15 and takes the second",
       [](BitmapFields& f) {
         f.colours_used = 34;
         f.colour_table = romkit::distinct_colour_table(34);
         make_twin(f, 26, 15);
         free_entry_31(f);
         fill_square(f.pixels, 32);
         fill_square(f.pixels, 33, 20);
       },
       more + moved, 0, {{32, 31}, {33, 26}, {26, 15}}},
      {"a new colour that fits a free entry leaves twins apart",
       [](BitmapFields& f) {
         f.colours_used = 33;
         f.colour_table = romkit::distinct_colour_table(33);
         make_twin(f, 26, 15);
         free_entry_31(f);
         fill_square(f.pixels, 32);
       },
       more + moved, 0, {{32, 31}, {26, 26}, {15, 15}}},
      {"no free entry, two pairs of twins: only the lowest twin is merged",
       [](BitmapFields& f) {
         f.colours_used = 33;
         f.colour_table = romkit::distinct_colour_table(33);
         make_twin(f, 20, 10);
         make_twin(f, 26, 15);
         for (std::size_t i = 0; i < f.pixels.size(); ++i) f.pixels[i] = static_cast<std::uint8_t>(i % 32);
         fill_square(f.pixels, 32);
       },
       more + moved, 0, {{32, 20}, {20, 10}, {26, 26}}},
      {"34 entries in use, 33 colours among them: refused with the count of colours",
       [](BitmapFields& f) {
         f.colours_used = 34;
         f.colour_table = romkit::distinct_colour_table(34);
         make_twin(f, 26, 15);
         for (std::size_t i = 0; i < f.pixels.size(); ++i) f.pixels[i] = static_cast<std::uint8_t>(i % 34);
       },
       more + too_many, 65},
      {"a pixel beyond the colour table", [](BitmapFields& f) { f.pixels[100] = 40; }, beyond, 65},
      {"a pixel equal to the table's length, 40",
       [](BitmapFields& f) {
         f.colours_used = 40;
         f.colour_table = romkit::distinct_colour_table(40);
         f.pixels[100] = 40;
       },
       more + beyond, 65},
      {"33 distinct colours",
       [](BitmapFields& f) {
         f.colours_used = 33;
         f.colour_table = romkit::distinct_colour_table(33);
         for (std::size_t i = 0; i < f.pixels.size(); ++i) f.pixels[i] = static_cast<std::uint8_t>(i % 33);
       },
       more + too_many, 65},
      {"the file ends inside the entries the pixels use",
       [](BitmapFields& f) {
         f.colours_used = 200;
         f.info_header_size = 2728;  // pixels at 54, inside the long header; the table last, 32 entries of it
         f.pixel_offset = 54;
         f.pixels[0] = 199;
       },
       more + "ERROR: " + portrait_name(0) + " is cut short: the file ends inside its colour table\n", 65},
  };
  for (const auto& c : cases) {
    BitmapFields fields;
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
      EXPECT_TRUE(harness::same_bytes(read_rom(), original)) << c.what << ": nothing reaches the image";
    }
    write_rom(original);
  }
}

}  // namespace
