#include "rom/address_map.h"

std::uint32_t snes_to_rom_offset(SnesAddress address) {
  if (address >= 0x7E0000u && address <= 0x7FFFFFu) return 0;
  return ((address & 0x7F0000u) >> 1) | (address & 0x7FFFu);
}
