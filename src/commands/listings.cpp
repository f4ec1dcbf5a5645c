/*
 * Walks an address table of the image slot by slot and prints where each entry leads, as text or
 * as program records. Each listing opens the image, has the table in the workspace before its
 * loop, turns entries into file offsets and closes the open files at the end. The two listings
 * that tell what a slot holds test for offset 0 first, then for bytes past the end of the image,
 * and decode a portrait only when both tests let it through.
 */
#include "commands/listings.h"

#include "cli/program_lines.h"
#include "cli/report.h"
#include "commands/rom_portrait.h"
#include "rom/address_map.h"
#include "rom/address_tables.h"
#include "rom/rom_image.h"
#include "workspace/little_endian.h"
#include "workspace/workspace.h"

void list_portrait_addresses(const char* rom_path) {
  rom_open(rom_path);
  load_portrait_table();
  console_print(workspace.show_snes_addresses ? "SNES memory addresses for player image locations:\n"
                                              : "ROM file addresses for player image locations:\n");
  console_print("RAM addresses for compressed images shown in blue\n");
  for (unsigned slot = 0; slot < player_slot_count; ++slot) {
    const SnesAddress entry = workspace.portrait_table.entry[slot];
    const unsigned offset = snes_to_rom_offset(entry);
    // Offset 0 means the entry has no place in the file, so the entry itself is printed, even
    // without "/m".
    if (offset == 0) {
      console_set_attribute(console_attribute_highlight);
      console_print("%02X %06X", slot, entry);
      console_set_attribute(console_attribute_normal);
      // The gap is printed after the attribute is back to normal, so the highlight ends with the
      // address.
      console_print(" ");
    } else {
      console_print("%02X %06X ", slot, workspace.show_snes_addresses ? entry : offset);
    }
  }
  close_open_files();
}

void list_slots(const char* rom_path) {
  open_portrait_image(rom_path, rom_read_only);
  console_print(workspace.show_snes_addresses ? "SNES memory addresses and colours of the player image slots:\n"
                                              : "ROM file addresses and colours of the player image slots:\n");
  for (unsigned slot = 0; slot < player_slot_count; ++slot) {
    const SnesAddress entry = workspace.portrait_table.entry[slot];
    const std::uint32_t offset = snes_to_rom_offset(entry);
    const unsigned where = workspace.show_snes_addresses || offset == 0 ? entry : offset;
    if (offset == 0) {
      console_print("%02X %s %06X\n", slot, in_work_ram(entry) ? "ram" : "zero", where);
      continue;
    }
    // Has to come before the portrait is read: in an image of 0x300000 bytes, offset 0x2FFA00
    // leaves 1,536 bytes, fewer than the 1,744 needed.
    if (!rom_contains(offset, portrait_data_size)) {
      console_print("%02X outside %06X\n", slot, where);
      continue;
    }
    // Leaves the slot's colours in both workspace palettes, which the loop below prints; the next
    // slot's load replaces them.
    load_rom_portrait(offset);
    console_print("%02X rom %06X", slot, where);
    for (int i = 0; i < palette_colour_count; ++i) {
      // An entry is four bytes with blue first, hence the order 2, 1, 0 for RGB.
      const std::uint8_t* rgb = &workspace.bmp_palette.bytes[4 * i];
      // Bit 15 is no part of a colour, so a stored FFFF prints as 7FFF.
      console_print(" %04X:%02X%02X%02X", static_cast<unsigned>(load_le16(&workspace.snes_palette.bytes[2 * i]) & 0x7FFF),
                    rgb[2], rgb[1], rgb[0]);
    }
    console_print("\n");
  }
  close_open_files();
}

// The program form: a record a slot (an image that is none of the game's is
// refused as it opens: what tells a program whether a file is one).
void list_slot_records(const char* rom_path) {
  open_portrait_image(rom_path, rom_read_only);
  for (int slot = 0; slot < player_slot_count; ++slot) {
    const SnesAddress entry = workspace.portrait_table.entry[slot];
    const std::uint32_t offset = snes_to_rom_offset(entry);
    const std::uint32_t address = entry;  // bits 24-31 shown when set, as the other listings show them
    if (offset == 0) {
      program_line_slot(slot, in_work_ram(entry) ? "ram" : "zero", 0, address, false);
    } else if (!rom_contains(offset, portrait_data_size)) {
      program_line_slot(slot, "outside", offset, address, false);
    } else {
      // Loaded before its record is written; this is the one branch that passes true, as in the
      // others the palettes are not this slot's.
      load_rom_portrait(offset);
      program_line_slot(slot, "rom", offset, address, true);
    }
  }
  close_open_files();
}

void list_name_addresses(const char* rom_path) {
  rom_open(rom_path);
  load_name_table();
  console_print(workspace.show_snes_addresses ? "SNES memory addresses for player name locations:\n"
                                              : "ROM file addresses for player name locations:\n");
  for (unsigned slot = 0; slot < player_slot_count; ++slot) {
    const SnesAddress entry = workspace.name_table.entry[slot];
    // With no test for offset 0, an entry that maps to none prints as 000000 unless "/m" is given.
    console_print("%02X %06X ", slot, workspace.show_snes_addresses ? entry : snes_to_rom_offset(entry));
  }
  close_open_files();
}
