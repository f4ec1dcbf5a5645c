// SNES address to ROM file offset, by the LoROM rule.
#pragma once

#include <cstdint>

#include "workspace/workspace.h"

// Returns the file offset that address maps to, or 0 for work RAM
// (0x7E0000-0x7FFFFF exactly). Bits 15, 23 and 24-31 are ignored; results run
// from 0 to 0x3FFFFF and are not compared with the image's size. Pure.
std::uint32_t snes_to_rom_offset(SnesAddress address);

// True for the console's work RAM, 0x7E0000-0x7FFFFF exactly. Pure.
bool in_work_ram(SnesAddress address);
