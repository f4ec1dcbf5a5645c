// "/display /faces" and "/display /names": where the 170 portraits and name
// records lie, as file offsets or (with "/m") SNES addresses. Both open the
// ROM image first (which may end the process) and close it at the end.
#pragma once

// Portrait addresses; RAM-resident entries are printed highlighted.
void list_portrait_addresses(const char* rom_path);

// One line a slot, after a heading: its number, what the image holds there,
// where it lies (file offset, or with "/m" SNES address) and, for a portrait
// in the image, its 32 colours as 15-bit word and the RGB a dumped file shows:
//   "00 rom 0C0000 7FFF:F8F8F8 ..." (32 colours)
//   "01 ram 7E2000"     work RAM (always the SNES address)
//   "03 zero 008000"    an address that maps to file offset 0 (likewise)
//   "14 outside 2FFA00" its 1,744 bytes run past the end of the image
// It opens the image for reading only.
void list_slots(const char* rom_path);

// "/display /slots /lines": the same as records for programs (program_lines.h),
// a "slot" record a slot after the "image" record, and with both the file
// offset and the SNES address. An image that holds none of the portraits is
// refused (65): what a program opening a file as the game's image needs to know.
void list_slot_records(const char* rom_path);

// Name-record addresses; no RAM test and no highlight.
void list_name_addresses(const char* rom_path);
