/*
 * The dump walks the portrait table in slot order, decoding each portrait from the image and
 * writing its file before the next is read. Workspace buffers are reused from slot to slot, so
 * load, name and write must stay in this order.
 */
#include "commands/dump.h"

#include <cstdio>

#include "bitmap/portrait_file.h"
#include "cli/report.h"
#include "commands/portrait_files.h"
#include "commands/rom_portrait.h"
#include "rom/address_map.h"
#include "rom/address_tables.h"
#include "rom/rom_image.h"
#include "workspace/workspace.h"

void dump_portraits(const char* rom_path) {
  rom_open(rom_path);
  load_portrait_table();
  platform_make_directory(portrait_directory);
  bool progress_on_line = false;  // a progress text without a line end is on the console
  for (int slot = 0; slot < player_slot_count; ++slot) {
    const std::uint32_t offset = snes_to_rom_offset(workspace.portrait_table.entry[slot]);
    // Offset 0 means there is nothing to dump, so an address that maps to the very start of the
    // file is skipped too.
    if (offset == 0) continue;
    if (!rom_contains(offset, portrait_data_size)) {
      console_print("%sWARNING: portrait 0x%02X at ROM file location 0x%06X runs past the end of the image, not dumped\n",
                    progress_on_line ? "\n" : "", static_cast<unsigned>(slot), static_cast<unsigned>(offset));
      progress_on_line = false;
      continue;
    }
    load_rom_portrait_into(offset, portrait_pixels_to_write());
    const char* bitmap_name = portrait_file_name(slot);
    write_portrait_file(bitmap_name);
    console_put("\rdumping: ");  // only once the file is complete
    console_put(bitmap_name);
    console_end_print();
    progress_on_line = true;
  }
  // The trailing spaces blank out the longer progress text, such as "dumping: portraits/00.bmp",
  // that the carriage return goes back over.
  console_print("\rDone.                    \n");
  close_open_files();
}
