#include <gtest/gtest.h>

#include <cstdint>

#include "rom/address_map.h"

namespace {

struct Mapping {
  std::uint32_t address;
  std::uint32_t offset;
};

// The LoROM rule with its edges: both bank halves, the mirror banks, work RAM
// and only work RAM, addresses past the end of a 3 MB image, bits 24-31.
constexpr Mapping mappings[] = {
    {0x008000, 0x000000}, {0x00FFFF, 0x007FFF}, {0x010000, 0x008000}, {0x018000, 0x008000},
    {0x2F8123, 0x178123}, {0x448121, 0x220121}, {0x5FFFFF, 0x2FFFFF}, {0x608000, 0x300000},
    {0x7DFFFF, 0x3EFFFF}, {0x7E0000, 0},        {0x7FFFFF, 0},        {0x808000, 0x000000},
    {0xA08000, 0x100000}, {0xFE1234, 0x3F1234}, {0x017E8000, 0x3F0000}, {0x01000000, 0x000000},
    {0x7E8000, 0},
};

TEST(SnesToRomOffset, MapsEveryWorkedAddress) {
  for (const auto& m : mappings) {
    EXPECT_EQ(snes_to_rom_offset(m.address), m.offset) << std::hex << "address 0x" << m.address;
  }
}

}  // namespace
