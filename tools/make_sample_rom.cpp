// Writes a sample ROM image for trying the tool without the real game: the
// game's size and identity, both address tables, the name table and its
// records, a few work-RAM portraits, and a drawn 32-colour face for every
// other slot with the slot number on the jersey.
//
//   make_sample_rom OUTPUT.sfc
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <exception>
#include <string>

#include "rom_builder.h"

namespace {

using romkit::Picture;

// Bank 0x98 mirrors 0x18, and 0x18 x 0x8000 = 0x0C0000. The drawn portraits fill nine banks at
// most, ending before 0x108000, well clear of the name records.
constexpr std::uint32_t first_portrait_bank = 0x98;  // file offset 0x0C0000 on
// A portrait is 1680 bytes of tiles and 64 of palette. Eighteen take 31,392 of the bank's 32,768
// bytes; a nineteenth would cross into the next bank.
constexpr int portraits_per_bank = 18;               // 18 x 1,744 fits a 32 KB bank
constexpr std::uint32_t name_records = 0x458000;     // file offset 0x228000
constexpr int name_record_size = 16;

// Slots 7, 18, 29 and so on up to 161. These get an address but no data in the image.
bool in_work_ram(int slot) { return slot % 11 == 7; }  // 16 compressed portraits

// Colour indices of the portrait palette.
enum : std::uint8_t {
  backdrop = 0,        // 0-4: backdrop gradient, darkest first
  skin = 5,            // 5-10: skin, darkest first
  hair = 11,           // 11-14
  eye_white = 15,
  iris = 16,
  pupil = 17,
  lips = 18,           // 18-19
  jersey = 20,         // 20-25
  number = 26,         // 26-27: number and its shadow
  outline = 28,
  blush = 29,
  brow = 30,
  collar = 31,
};

int clamp31(int v) { return v < 0 ? 0 : (v > 31 ? 31 : v); }

// Appends count colours, darkest first, ending at the given colour itself. For count 2, step 5 and
// base 24, 8, 9 it adds 19, 3, 4 and then 24, 8, 9. Channels that would fall below 0 are held
// there.
void add_ramp(std::vector<std::uint16_t>& colours, int count, int r, int g, int b, int step) {
  for (int i = 0; i < count; ++i) {
    const int d = (i - count + 1) * step;
    colours.push_back(romkit::snes_colour(clamp31(r + d), clamp31(g + d), clamp31(b + d)));
  }
}

// The colours are appended in the order of the index enum and must add up to 32; adding or
// dropping one shifts the meaning of every index after it. The different divisors vary skin, hair
// and team separately, with three consecutive slots sharing a team.
std::vector<std::uint16_t> palette_for(int slot) {
  static const int skins[][3] = {{30, 24, 19}, {26, 19, 13}, {20, 13, 8}, {14, 9, 5}};
  static const int hairs[][3] = {{6, 4, 2}, {24, 18, 6}, {18, 8, 3}, {28, 28, 26}, {3, 3, 3}};
  static const int teams[][3] = {{28, 4, 4}, {4, 10, 28}, {4, 22, 6}, {28, 22, 2}, {20, 4, 24}, {2, 22, 24}};
  const auto& s = skins[slot % 4];
  const auto& h = hairs[slot % 5];
  const auto& t = teams[(slot / 3) % 6];
  std::vector<std::uint16_t> colours;
  add_ramp(colours, 5, 8 + slot % 7, 12 + slot % 5, 20, 2);  // backdrop
  add_ramp(colours, 6, s[0], s[1], s[2], 2);                   // skin
  add_ramp(colours, 4, h[0], h[1], h[2], 2);                   // hair
  colours.push_back(romkit::snes_colour(31, 31, 31));          // eye white
  colours.push_back(romkit::snes_colour(4 + slot % 9 * 2, 10, 22 - slot % 9));  // iris
  colours.push_back(romkit::snes_colour(1, 1, 2));             // pupil
  add_ramp(colours, 2, 24, 8, 9, 5);                           // lips
  add_ramp(colours, 6, t[0], t[1], t[2], 3);                   // jersey
  colours.push_back(romkit::snes_colour(31, 31, 31));          // number
  colours.push_back(romkit::snes_colour(6, 6, 8));             // number shadow
  colours.push_back(romkit::snes_colour(2, 2, 3));             // outline
  // The clamp matters for the lightest skin, whose red of 30 + 2 would not fit in five bits.
  colours.push_back(romkit::snes_colour(clamp31(s[0] + 2), clamp31(s[1] - 6), clamp31(s[2] - 4)));  // blush
  colours.push_back(romkit::snes_colour(h[0] / 2, h[1] / 2, h[2] / 2));                          // brow
  colours.push_back(romkit::snes_colour(31, 31, 28));          // collar
  return colours;
}

// 3x5 digits 0-F, one row per 3 bits, top row first.
constexpr std::uint16_t font[16] = {
    0x7B6F, 0x2C97, 0x73E7, 0x73CF, 0x5BC9, 0x79CF, 0x79EF, 0x7249,
    0x7BEF, 0x7BCF, 0x7BED, 0x6BAE, 0x7927, 0x6B6E, 0x79E7, 0x79E4};

// Draws each font dot as 2 x 2 pixels, so a digit is 6 x 10 plus one pixel of shadow to the right
// and below. It writes without a bounds check: digit must be 0-15, left at most 41 and top at most
// 45.
void draw_digit(Picture& p, int digit, int left, int top) {
  for (int row = 0; row < 5; ++row) {
    for (int column = 0; column < 3; ++column) {
      // Bit 14 is the top left dot and bit 0 the bottom right. 0x7B6F reads 111 101 101 101 111, a
      // zero.
      if (!((font[digit] >> (14 - 3 * row - column)) & 1)) continue;
      for (int dy = 0; dy < 2; ++dy) {
        for (int dx = 0; dx < 2; ++dx) {
          // The shadow goes first. Where it lands on a dot of the digit, that dot is painted later
          // and covers it, so the shadow shows only outside the strokes.
          p[static_cast<std::size_t>(top + 2 * row + dy + 1)][static_cast<std::size_t>(left + 2 * column + dx + 1)] = number + 1;
          p[static_cast<std::size_t>(top + 2 * row + dy)][static_cast<std::size_t>(left + 2 * column + dx)] = number;
        }
      }
    }
  }
}

// Points outside the 48 x 56 picture are ignored, so shapes may run over its edges.
void set(Picture& p, int x, int y, std::uint8_t colour) {
  if (x >= 0 && x < 48 && y >= 0 && y < 56) p[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = colour;
}

// Paints from back to front, each part over the ones before, so the order of the blocks matters:
// the head hides the top of the neck, the hair covers the forehead, and features and digits come
// last.
Picture face_for(int slot) {
  Picture p = romkit::blank_picture();
  for (int y = 0; y < 56; ++y) {
    // y x 5 / 56 runs from 0 at the top to 4 at the bottom, so the index stays within the five
    // backdrop colours.
    for (int x = 0; x < 48; ++x) set(p, x, y, static_cast<std::uint8_t>(backdrop + (y * 5) / 56));
  }
  const int hair_style = slot % 3;  // 0 short, 1 long, 2 bald
  // Shoulders and jersey.
  for (int y = 41; y < 56; ++y) {
    for (int x = 0; x < 48; ++x) {
      // The shoulders widen by two pixels a side for each row: x 12-35 at y 41, the full width
      // from y 47.
      const int half_width = 12 + (y - 41) * 2;
      if (x < 24 - half_width || x >= 24 + half_width) continue;
      set(p, x, y, static_cast<std::uint8_t>(jersey + 5 - std::abs(x - 24) / 5));
    }
  }
  for (int y = 36; y < 44; ++y) {  // neck
    for (int x = 19; x < 29; ++x) set(p, x, y, static_cast<std::uint8_t>(skin + 2 + (x > 23)));
  }
  // A shallow V turned upwards: y 41 in the middle, falling to 43 at x 17. It ends just above the
  // digits, which start at y 44.
  for (int x = 17; x < 31; ++x) set(p, x, 41 + std::abs(x - 24) / 3, collar);
  // Head: an ellipse shaded from the right.
  for (int y = 4; y < 40; ++y) {
    for (int x = 8; x < 40; ++x) {
      const double dx = (x - 24) / 13.0, dy = (y - 21) / 17.0;
      // d is 1 on the edge of the ellipse. Points above 0.86 form the outline; inside it the skin
      // is lightest around x 20 and darkens by one index for every three pixels away.
      const double d = dx * dx + dy * dy;
      if (d > 1.0) continue;
      set(p, x, y, d > 0.86 ? static_cast<std::uint8_t>(outline) : static_cast<std::uint8_t>(skin + 5 - std::min(5, std::abs(x - 20) / 3)));
    }
  }
  // Hair.
  for (int y = 2; y < 40; ++y) {
    for (int x = 8; x < 41; ++x) {
      const double dx = (x - 24) / 14.0, dy = (y - 19) / 17.0;
      if (dx * dx + dy * dy > 1.0) continue;
      // The hairline is at y 11 in the middle and drops one row for every four pixels to either
      // side.
      const bool top = y < 11 + std::abs(x - 24) / 4;
      // Strands beside the face for the long style alone; a bald head meets neither condition and
      // keeps its skin.
      const bool sides = hair_style == 1 && (x < 12 || x > 35) && y < 38;
      if ((hair_style != 2 && top) || sides) set(p, x, y, static_cast<std::uint8_t>(hair + (x + y) % 4));
    }
  }
  // Brows, eyes, nose, cheeks, mouth.
  for (int x = 15; x < 21; ++x) set(p, x, 17, brow);
  for (int x = 27; x < 33; ++x) set(p, x, 17, brow);
  for (int ex : {18, 30}) {
    for (int x = ex - 3; x <= ex + 2; ++x) {
      set(p, x, 20, eye_white);
      set(p, x, 21, eye_white);
    }
    set(p, ex - 1, 20, iris), set(p, ex, 20, iris), set(p, ex - 1, 21, iris), set(p, ex, 21, pupil);
  }
  for (int y = 22; y < 29; ++y) set(p, 24, y, static_cast<std::uint8_t>(skin + 1));
  set(p, 23, 28, skin), set(p, 25, 28, skin);
  for (int x = 13; x < 17; ++x) set(p, x, 27, blush);
  for (int x = 31; x < 35; ++x) set(p, x, 27, blush);
  for (int x = 19; x < 30; ++x) {
    set(p, x, 32 + (x == 19 || x == 29 ? -1 : 0), lips + 1);
    // The lower lip is narrower than the upper one, whose two end pixels were raised a row to make
    // a smile.
    if (x > 20 && x < 28) set(p, x, 33, lips);
  }
  // The slot number in hexadecimal on the jersey.
  draw_digit(p, slot >> 4, 16, 44);
  // Slot 0xA9 is drawn as A and 9. Six pixels and a shadow from x 16 end at x 22, leaving a gap
  // before x 25.
  draw_digit(p, slot & 15, 25, 44);
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample_rom OUTPUT.sfc\n");
    return 64;
  }
  romkit::Bytes rom = romkit::blank_rom();
  int placed = 0;
  for (int slot = 0; slot < 170; ++slot) {
    const auto name_address = name_records + static_cast<std::uint32_t>(slot * name_record_size);
    romkit::set_name_address(rom, slot, name_address);
    char name[name_record_size + 1];
    std::snprintf(name, sizeof name, "PLAYER %02X", slot);
    // Copies the nine characters without the terminator; the rest of the 16-byte record keeps what
    // blank_rom put there.
    romkit::put_bytes(rom, romkit::lorom_offset(name_address), romkit::Bytes(name, name + std::strlen(name)));
    if (in_work_ram(slot)) {
      // The continue leaves placed unchanged, so work-RAM slots take no room and the drawn
      // portraits stay packed.
      romkit::set_portrait_address(rom, slot, 0x7E2000u + static_cast<std::uint32_t>(slot) * 0x40u);
      continue;
    }
    const std::uint32_t bank = first_portrait_bank + static_cast<std::uint32_t>(placed / portraits_per_bank);
    // Banks are addressed from 0x8000 up. The eighth portrait, placed = 7, gets 0x8000 + 7 x 1744
    // = 0xAFB0 in bank 0x98; placed = 18 starts bank 0x99 at 0x8000. The offset stays below
    // 0x10000, so it cannot disturb the bank bits.
    const std::uint32_t address = bank << 16 | (0x8000u + static_cast<std::uint32_t>(placed % portraits_per_bank) * 1744u);
    ++placed;
    romkit::set_portrait_address(rom, slot, address);
    romkit::put_bytes(rom, romkit::lorom_offset(address), romkit::portrait_data(face_for(slot), palette_for(slot)));
  }
  // A failed write arrives as an exception; it is turned into a message and exit code 73, and the
  // success line is not printed.
  try {
    romkit::write_file(argv[1], rom);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_sample_rom: %s\n", e.what());
    return 73;
  }
  std::printf("wrote %s: %d portraits in ROM, %d in work RAM\n", argv[1], placed, 170 - placed);
  return 0;
}
