/*
 * Drops bit 15 and closes the gap: 0x118000 becomes 0x88000; work RAM gives 0.
 */
#include "rom/address_map.h"

bool in_work_ram(SnesAddress address) { return address >= 0x7E0000u && address <= 0x7FFFFFu; }

std::uint32_t snes_to_rom_offset(SnesAddress address) {
  if (in_work_ram(address)) return 0;
  return ((address & 0x7F0000u) >> 1) | (address & 0x7FFFu);
}
