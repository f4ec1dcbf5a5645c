// The game's two tables of SNES addresses, one entry per player slot.
// Both need the ROM image open, and read each table with one read; reads are
// not checked, so whatever lies beyond the end of a short image keeps the
// previous buffer contents.
#pragma once

#include <cstdint>

#include "rom/rom_image.h"

inline constexpr std::uint32_t portrait_offset_words = 0x8F995;  // 170 x 16-bit
inline constexpr std::uint32_t portrait_bank_words = 0x8FAE9;    // 170 x 16-bit
inline constexpr std::uint32_t name_addresses = 0x220121;        // 170 x 32-bit

// The image a portrait command works on: rom_open, then load_portrait_table,
// then the refusal (65) of an image none of whose portraits lies in it (all
// past its end, in work RAM or at offset 0): no ROM image of the game.
void open_portrait_image(const char* path, RomAccess access);

// Fills PortraitTable: entry i = bank word i << 16 | offset word i. The bank
// words are read first; each word goes through one 2-byte read buffer, so a
// word beyond the end of the image repeats the last word read.
void load_portrait_table();

// Fills NameTable with the 32-bit values at name_addresses; an entry beyond the
// end of the image stays as it was (zero).
void load_name_table();
