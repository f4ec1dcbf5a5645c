#include "rom_builder.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace romkit {

Bytes blank_rom(std::size_t size, bool with_identity) {
  Bytes rom(size, 0);
  if (with_identity && size >= identity_offset + 6) std::memcpy(&rom[identity_offset], "93QVKD", 6);
  return rom;
}

static void store_le(Bytes& rom, std::size_t offset, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) rom.at(offset + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(value >> (8 * i));
}

void set_portrait_address(Bytes& rom, int slot, std::uint32_t address) {
  const auto index = static_cast<std::size_t>(slot);
  store_le(rom, portrait_offset_words + 2 * index, address & 0xFFFF, 2);
  store_le(rom, portrait_bank_words + 2 * index, address >> 16, 2);
}

void set_name_address(Bytes& rom, int slot, std::uint32_t address) {
  store_le(rom, name_table_offset + 4 * static_cast<std::size_t>(slot), address, 4);
}

std::size_t lorom_offset(std::uint32_t address) { return ((address & 0x7F0000) >> 1) | (address & 0x7FFF); }

void put_bytes(Bytes& rom, std::size_t offset, const Bytes& bytes) {
  if (offset + bytes.size() > rom.size()) throw std::out_of_range("put_bytes beyond the image");
  std::memcpy(&rom[offset], bytes.data(), bytes.size());
}

Bytes random_bytes(std::size_t count, std::uint32_t seed) {
  Bytes bytes(count);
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
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace romkit
