/*
 * Builds images and portraits as byte vectors that the caller owns and patches in place. Table
 * entries and colour words are stored low byte first. A picture becomes a portrait by way of
 * tiles_from_picture and palette_data, whose results portrait_data joins; picture_from_tiles and
 * palette_word take the two halves apart again. Both tile directions share plane_byte, so a change
 * to the layout there alters them together.
 */
#include "rom_builder.h"

#include <cstring>
#include <fstream>
#include <stdexcept>

namespace romkit {

Bytes blank_rom(std::size_t size, bool with_identity) {
  Bytes rom(size, 0);
  if (with_identity && size >= identity_offset + 6) std::memcpy(&rom[identity_offset], "93QVKD", 6);
  return rom;
}

static void store_le(Bytes& rom, std::size_t offset, std::uint32_t value, int bytes) {
  // The checked access throws std::out_of_range when an entry falls outside a short image; bytes
  // stored before that point stay changed.
  for (int i = 0; i < bytes; ++i) rom.at(offset + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(value >> (8 * i));
}

// The halves of an address lie in two separate tables: 0x448121 puts 0x8121 in the offset table
// and 0x0044 in the bank table, both at twice the slot number. The tables start 340 bytes apart,
// so from slot 170 on an offset word would land among the bank words.
void set_portrait_address(Bytes& rom, int slot, std::uint32_t address) {
  const auto index = static_cast<std::size_t>(slot);
  store_le(rom, portrait_offset_words + 2 * index, address & 0xFFFF, 2);
  store_le(rom, portrait_bank_words + 2 * index, address >> 16, 2);
}

void set_name_address(Bytes& rom, int slot, std::uint32_t address) {
  store_le(rom, name_table_offset + 4 * static_cast<std::size_t>(slot), address, 4);
}

// Each bank supplies 32 KB, so the bank number moves down one bit and address bit 15 is dropped:
// 0x448121 gives 0x220000 | 0x0121 = 0x220121. Bit 23 is masked off, so banks 0x80 and up map like
// those 0x80 lower.
std::size_t lorom_offset(std::uint32_t address) { return ((address & 0x7F0000) >> 1) | (address & 0x7FFF); }

std::uint32_t lorom_address(std::size_t offset) {
  return static_cast<std::uint32_t>((offset >> 15) << 16 | 0x8000u | (offset & 0x7FFFu));
}

void put_bytes(Bytes& rom, std::size_t offset, const Bytes& bytes) {
  // Checked before the copy, so a refused write leaves the image unchanged.
  if (offset + bytes.size() > rom.size()) throw std::out_of_range("put_bytes beyond the image");
  std::memcpy(&rom[offset], bytes.data(), bytes.size());
}

Bytes random_bytes(std::size_t count, std::uint32_t seed) {
  Bytes bytes(count);
  // The added 1 gives seed 0 a nonzero state; from zero the shifts and xors below would yield only
  // zeros.
  std::uint32_t state = seed * 2654435761u + 1;
  for (auto& byte : bytes) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    byte = static_cast<std::uint8_t>(state >> 7);
  }
  return bytes;
}

void write_file(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

Bytes read_file(const std::filesystem::path& path) {
  // Opening at the end lets tellg report the file's length; the seek back must come before the
  // read.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  Bytes bytes(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return bytes;
}

}  // namespace romkit

namespace romkit {

Picture blank_picture(std::uint8_t colour) {
  return Picture(picture_height, std::vector<std::uint8_t>(picture_width, colour));
}

// Bit k of the pixel at (x, y) lives under mask 0x80 >> (x % 8) in byte
// 40t + {2r, 2r+1, 16+2r, 17+2r, 32+r}[k], t = 6 (y / 8) + x / 8, r = y % 8.
static std::size_t plane_byte(int x, int y, int plane) {
  // For (10, 9) the tile is 6 + 1 = 7 and r is 1, so plane 4 lies in byte 280 + 33 = 313.
  const int tile = 6 * (y / 8) + x / 8, r = y % 8;
  const int within[5] = {2 * r, 2 * r + 1, 16 + 2 * r, 17 + 2 * r, 32 + r};
  return static_cast<std::size_t>(40 * tile + within[plane]);
}

Bytes tiles_from_picture(const Picture& picture) {
  Bytes tiles(tile_bytes, 0);
  for (int y = 0; y < picture_height; ++y) {
    for (int x = 0; x < picture_width; ++x) {
      const int value = picture[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
      for (int plane = 0; plane < 5; ++plane) {
        // Eight pixels share each byte, so bits are OR-ed into a buffer that must start as zeros.
        if ((value >> plane) & 1) tiles[plane_byte(x, y, plane)] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      }
    }
  }
  return tiles;
}

Picture picture_from_tiles(const Bytes& tiles) {
  Picture picture = blank_picture();
  for (int y = 0; y < picture_height; ++y) {
    for (int x = 0; x < picture_width; ++x) {
      int value = 0;
      for (int plane = 0; plane < 5; ++plane) {
        if (tiles[plane_byte(x, y, plane)] & (0x80 >> (x % 8))) value |= 1 << plane;
      }
      picture[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(value);
    }
  }
  return picture;
}

std::uint16_t palette_word(const Bytes& portrait, int index) {
  const std::size_t at = tile_bytes + 2 * static_cast<std::size_t>(index);
  return static_cast<std::uint16_t>(portrait[at] | portrait[at + 1] << 8);
}

std::array<std::uint8_t, 3> rgb_of_word(std::uint16_t word) {
  // Components are shifted up without filling the low bits, so 31 becomes 248, not 255.
  return {static_cast<std::uint8_t>((word & 31) << 3), static_cast<std::uint8_t>(((word >> 5) & 31) << 3),
          static_cast<std::uint8_t>(((word >> 10) & 31) << 3)};
}

std::uint16_t snes_colour(int red, int green, int blue) {
  return static_cast<std::uint16_t>((red & 31) | (green & 31) << 5 | (blue & 31) << 10);
}

Bytes palette_data(const std::vector<std::uint16_t>& colours) {
  Bytes bytes(palette_bytes, 0);
  // Colours past the 32nd are ignored, and a shorter list leaves the remaining entries zero, so
  // the palette keeps its 64 bytes.
  for (std::size_t i = 0; i < colours.size() && i < 32; ++i) {
    bytes[2 * i] = static_cast<std::uint8_t>(colours[i]);
    bytes[2 * i + 1] = static_cast<std::uint8_t>(colours[i] >> 8);
  }
  return bytes;
}

Bytes portrait_data(const Picture& picture, const std::vector<std::uint16_t>& colours) {
  Bytes data = tiles_from_picture(picture);
  const Bytes palette = palette_data(colours);
  data.insert(data.end(), palette.begin(), palette.end());
  return data;
}

}  // namespace romkit
