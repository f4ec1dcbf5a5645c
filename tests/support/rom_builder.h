// Builds ROM images for the tests and the sample image: an unheadered 3 MB
// LoROM image with the game's identity, its two address tables, the name table
// and portrait bytes at chosen addresses.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace romkit {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t full_rom_size = 0x300000;
inline constexpr std::size_t identity_offset = 0x7FB0;
inline constexpr std::size_t portrait_offset_words = 0x8F995;
inline constexpr std::size_t portrait_bank_words = 0x8FAE9;
inline constexpr std::size_t name_table_offset = 0x220121;
inline constexpr std::size_t tile_bytes = 1680;
inline constexpr std::size_t palette_bytes = 64;
inline constexpr std::size_t portrait_bytes = tile_bytes + palette_bytes;

// An image of size zero bytes, with "93QVKD" at 0x7FB0 when there is room and
// with_identity is set.
Bytes blank_rom(std::size_t size = full_rom_size, bool with_identity = true);

// Stores a portrait table entry: the bank word takes bits 16-31, the offset
// word bits 0-15.
void set_portrait_address(Bytes& rom, int slot, std::uint32_t address);

// Stores a 32-bit name table entry.
void set_name_address(Bytes& rom, int slot, std::uint32_t address);

// The LoROM file offset of a ROM address (no work-RAM test).
std::size_t lorom_offset(std::uint32_t address);

// The ROM address of a file offset, in the upper half of its bank (banks 0x00
// to 0x5F for the image's 3 MB).
std::uint32_t lorom_address(std::size_t offset);

// Copies bytes into the image at offset (the image must be long enough).
void put_bytes(Bytes& rom, std::size_t offset, const Bytes& bytes);

// Deterministic pseudo-random bytes.
Bytes random_bytes(std::size_t count, std::uint32_t seed);

void write_file(const std::filesystem::path& path, const Bytes& bytes);
Bytes read_file(const std::filesystem::path& path);

}  // namespace romkit

namespace romkit {

inline constexpr int picture_width = 48;
inline constexpr int picture_height = 56;

// A portrait as colour indices, top row first: picture[y][x].
using Picture = std::vector<std::vector<std::uint8_t>>;

Picture blank_picture(std::uint8_t colour = 0);

// The game's 5-bitplane tile layout, written from the format's definition and
// independent of the tool's codec, so tests can check one against the other.
// picture_from_tiles reads the first 1,680 bytes, so a whole portrait will do.
Bytes tiles_from_picture(const Picture& picture);
Picture picture_from_tiles(const Bytes& tiles);

// The colour word of a colour index in a portrait's 1,744 bytes (the palette
// follows the tiles), and the red, green and blue it shows as in a bitmap.
std::uint16_t palette_word(const Bytes& portrait, int index);
std::array<std::uint8_t, 3> rgb_of_word(std::uint16_t word);

// The 54 header bytes of every portrait bitmap the dump writes.
inline const Bytes portrait_bitmap_header = {
    0x42, 0x4D, 0x36, 0x0B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xB6, 0x00, 0x00, 0x00, 0x28, 0x00, 0x00, 0x00,
    0x30, 0x00, 0x00, 0x00, 0x38, 0x00, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x0A,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00};

// 15-bit SNES colour word of 5-bit components.
std::uint16_t snes_colour(int red, int green, int blue);

// 32 SNES colour words as the 64 palette bytes of a portrait.
Bytes palette_data(const std::vector<std::uint16_t>& colours);

// A portrait's 1,744 bytes: tiles then palette.
Bytes portrait_data(const Picture& picture, const std::vector<std::uint16_t>& colours);

}  // namespace romkit
