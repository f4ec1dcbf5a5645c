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
    {168, 0xA08000, 0x100000, true},  // mirror bank
    {169, 0x2F8123, 0x178123, true},
};

// The bitmap's name as the tool prints it, with its platform's separator.
inline std::string portrait_name(int slot) {
  char name[32];
  std::snprintf(name, sizeof name, "portraits%c%02X.bmp", harness::windows_tool() ? '\\' : '/',
                static_cast<unsigned>(slot));
  return name;
}

// The bitmap's path for the tests' own file access.
inline std::string portrait_file(int slot) {
  char name[32];
  std::snprintf(name, sizeof name, "portraits/%02X.bmp", static_cast<unsigned>(slot));
  return name;
}

// Tile bytes and palette bytes of a slot: random, with bit 15 set in some words.
inline Bytes portrait_bytes_of(int slot) {
  Bytes data = romkit::random_bytes(romkit::portrait_bytes, 1000u + static_cast<std::uint32_t>(slot));
  for (std::size_t i = romkit::tile_bytes + 1; i < data.size(); i += 8) data[i] |= 0x80;
  return data;
}

inline Bytes image() {
  Bytes rom = romkit::blank_rom();
  for (const auto& s : slots) {
    romkit::set_portrait_address(rom, s.slot, s.address);
    if (s.fits) romkit::put_bytes(rom, s.offset, portrait_bytes_of(s.slot));
  }
  return rom;
}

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
