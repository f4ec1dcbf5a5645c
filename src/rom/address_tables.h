// The game's two tables of SNES addresses, one entry per player slot.
// Both need the ROM image open, and read each table with one read; reads are
// not checked, so whatever lies beyond the end of a short image keeps the
// previous buffer contents.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t portrait_offset_words = 0x8F995;  // 170 x 16-bit
inline constexpr std::uint32_t portrait_bank_words = 0x8FAE9;    // 170 x 16-bit
inline constexpr std::uint32_t name_addresses = 0x220121;        // 170 x 32-bit

// Fills PortraitTable: entry i = bank word i << 16 | offset word i. The bank
// words are read first; each word goes through one 2-byte read buffer, so a
// word beyond the end of the image repeats the last word read.
void load_portrait_table();

// Fills NameTable with the 32-bit values at name_addresses; an entry beyond the
// end of the image stays as it was (zero).
void load_name_table();
