// Builds ROM images for the tests and the sample image: an unheadered 3 MB
// LoROM image with the game's identity, its two address tables, the name table
// and portrait bytes at chosen addresses.
#pragma once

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

// Copies bytes into the image at offset (the image must be long enough).
void put_bytes(Bytes& rom, std::size_t offset, const Bytes& bytes);

// Deterministic pseudo-random bytes.
Bytes random_bytes(std::size_t count, std::uint32_t seed);

void write_file(const std::filesystem::path& path, const Bytes& bytes);
Bytes read_file(const std::filesystem::path& path);

}  // namespace romkit
