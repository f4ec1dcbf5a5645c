// A ROM image with portraits of every kind, and what the dump must make of it,
// worked out from the formats themselves rather than with the tool's code.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "harness.h"
#include "rom_builder.h"

namespace portrait_rom {

using romkit::Bytes;

struct Slot {
  int slot;
  std::uint32_t address;
  std::uint32_t offset;  // 0: RAM-resident
  bool fits;             // the 1,744 bytes lie inside the image
};

// Ascending slot order. Slots not listed have address 0: offset 0, no file.
inline const std::vector<Slot> slots = {
    {0, 0x988000, 0x0C0000, true},
    {1, 0x7E2000, 0, false},         // work RAM
    {2, 0x0A9000, 0x051000, true},
    {3, 0x008000, 0, false},         // maps to offset 0
    {10, 0x1F8100, 0x0F8100, true},
    {20, 0x5FFA00, 0x2FFA00, false},  // runs past the end of the image
    {21, 0x608000, 0x300000, false},  // starts at the end of the image
    {22, 0x5FF95C, 0x2FF95C, false},  // its tiles fit, its palette runs past the end
    {168, 0xA08000, 0x100000, true},  // mirror bank
    {169, 0x2F8123, 0x178123, true},
};

// The bitmap's name (or the PNG's, with extension "png") as the tool prints
// it, with its platform's separator.
inline std::string portrait_name(int slot, const char* extension = "bmp") {
  char name[32];
  std::snprintf(name, sizeof name, "portraits%c%02X.%s", harness::windows_tool() ? '\\' : '/',
                static_cast<unsigned>(slot), extension);
  return name;
}

// The bitmap's (or the PNG's) path for the tests' own file access.
inline std::string portrait_file(int slot, const char* extension = "bmp") {
  char name[32];
  std::snprintf(name, sizeof name, "portraits/%02X.%s", static_cast<unsigned>(slot), extension);
  return name;
}

// The insert's line for a RAM-resident slot.
inline std::string compressed_line(int slot, std::uint32_t address) {
  char text[96];
  std::snprintf(text, sizeof text, "Cannot insert compressed portrait 0x%02X at SNES memory location $%06X\n",
                static_cast<unsigned>(slot), static_cast<unsigned>(address));
  return text;
}

// The insert's line for a slot it writes, with or without "/m".
inline std::string inserting_line(int slot, std::uint32_t address, std::uint32_t offset, bool snes) {
  char text[128];
  if (snes) {
    std::snprintf(text, sizeof text, "inserting %s into SNES memory location $%06X\n", portrait_name(slot).c_str(),
                  static_cast<unsigned>(address));
  } else {
    std::snprintf(text, sizeof text, "inserting %s into ROM file location 0x%06X\n", portrait_name(slot).c_str(),
                  static_cast<unsigned>(offset));
  }
  return text;
}

// What the insert prints for slots from to to - 1 of the image below (all of
// them: 0, 170), when every bitmap is taken without a warning. A dry run
// prints no "inserting" lines.
inline std::string insert_console(bool snes, int from, int to, bool dry_run = false) {
  std::string out;
  for (int slot = from; slot < to; ++slot) {
    const Slot* s = nullptr;
    for (const auto& candidate : slots) {
      if (candidate.slot == slot) s = &candidate;
    }
    if (s == nullptr || s->offset == 0) {
      out += compressed_line(slot, s == nullptr ? 0 : s->address);
    } else if (!s->fits) {
      char text[128];
      std::snprintf(text, sizeof text,
                    "WARNING: portrait 0x%02X at ROM file location 0x%06X runs past the end of the image, not inserted\n",
                    static_cast<unsigned>(slot), static_cast<unsigned>(s->offset));
      out += text;
    } else if (!dry_run) {
      out += inserting_line(slot, s->address, s->offset, snes);
    }
  }
  return out;
}

// Tile bytes and palette bytes of a slot: random, with bit 15 set in some words.
inline Bytes portrait_bytes_of(int slot) {
  Bytes data = romkit::random_bytes(romkit::portrait_bytes, 1000u + static_cast<std::uint32_t>(slot));
  for (std::size_t i = romkit::tile_bytes + 1; i < data.size(); i += 8) data[i] |= 0x80;
  return data;
}

// A portrait of few colours in bands: its pixels use entries 1 to 9, every
// colour word below 0x8000; seed shifts the bands and the colours.
inline romkit::Picture few_colours_picture(std::uint32_t seed) {
  romkit::Picture picture = romkit::blank_picture();
  for (int y = 0; y < 56; ++y) {
    for (int x = 0; x < 48; ++x) picture[y][x] = static_cast<std::uint8_t>(1 + (x / 6 + y / 7 + seed) % 9);
  }
  return picture;
}

inline std::vector<std::uint16_t> few_colours_words(std::uint32_t seed) {
  std::vector<std::uint16_t> words;
  for (std::uint32_t i = 0; i < 32; ++i) words.push_back(static_cast<std::uint16_t>((i * 1057 + seed * 3301) & 0x7FFF));
  return words;
}

inline Bytes image() {
  Bytes rom = romkit::blank_rom();
  for (const auto& s : slots) {
    romkit::set_portrait_address(rom, s.slot, s.address);
    if (s.fits) romkit::put_bytes(rom, s.offset, portrait_bytes_of(s.slot));
  }
  return rom;
}

// The image after an unchanged round trip: as it was, bit 15 of its colour
// words included (an untouched portrait is not rewritten).
inline Bytes round_tripped(const Bytes& original) { return original; }

// A full image as the game's has it: 155 ROM-resident portraits (slots 0x00
// to 0x9A, 2 KB apart from 0x100000 on, their bytes as portrait_bytes_of
// gives them) and 15 in work RAM.
inline constexpr int full_image_resident = 155;
inline std::uint32_t full_image_offset(int slot) { return 0x100000u + 0x800u * static_cast<std::uint32_t>(slot); }

inline Bytes full_image() {
  Bytes rom = romkit::blank_rom();
  for (int slot = 0; slot < 170; ++slot) {
    if (slot >= full_image_resident) {
      romkit::set_portrait_address(rom, slot, 0x7E2000u + 0x100u * static_cast<std::uint32_t>(slot));
      continue;
    }
    const std::uint32_t offset = full_image_offset(slot);
    romkit::set_portrait_address(rom, slot, romkit::lorom_address(offset));
    romkit::put_bytes(rom, offset, portrait_bytes_of(slot));
  }
  return rom;
}

// The full image after an unchanged round trip.
inline Bytes full_image_round_tripped() { return full_image(); }

// The 2,870-byte bitmap the dump must write for a portrait's 1,744 bytes.
inline Bytes expected_bitmap(const Bytes& data) {
  Bytes file = romkit::portrait_bitmap_header;
  for (int i = 0; i < 32; ++i) {
    const auto [red, green, blue] = romkit::rgb_of_word(romkit::palette_word(data, i));
    file.insert(file.end(), {blue, green, red, 0});
  }
  const romkit::Picture picture = romkit::picture_from_tiles(data);
  for (int y = 55; y >= 0; --y) {
    const auto& row = picture[static_cast<std::size_t>(y)];
    file.insert(file.end(), row.begin(), row.end());
  }
  return file;
}

}  // namespace portrait_rom
