#include "commands/listings.h"

#include "cli/report.h"
#include "rom/address_map.h"
#include "rom/address_tables.h"
#include "rom/rom_image.h"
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
    if (offset == 0) {
      platform_set_console_attribute(workspace.console_handle, console_attribute_highlight);
      console_print("%02X %06X", slot, entry);
      platform_set_console_attribute(workspace.console_handle, console_attribute_normal);
      console_print(" ");
    } else {
      console_print("%02X %06X ", slot, workspace.show_snes_addresses ? entry : offset);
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
    console_print("%02X %06X ", slot, workspace.show_snes_addresses ? entry : snes_to_rom_offset(entry));
  }
  close_open_files();
}
