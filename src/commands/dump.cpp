#include "commands/dump.h"

#include "bitmap/bitmap_file.h"
#include "bitmap/portrait_file.h"
#include "cli/report.h"
#include "commands/backup_name.h"
#include "commands/portrait_compare.h"
#include "commands/portrait_files.h"
#include "commands/rom_portrait.h"
#include "commands/shared_slots.h"
#include "rom/address_map.h"
#include "rom/address_tables.h"
#include "rom/rom_image.h"
#include "workspace/workspace.h"

namespace {

bool progress_on_line = false;  // a progress text without a line end is on the console

// A line of its own, after a progress text if one is showing.
const char* new_line() {
  const bool pending = progress_on_line;
  progress_on_line = false;
  return pending ? "\n" : "";
}

// The slot's portrait file put together and its file created (73 when it
// cannot be: the image itself, a folder ...), nothing written yet.
void start_portrait_file(const char* bitmap_name, std::uint32_t offset) {
  load_rom_portrait(offset);
  put_portrait_file_together();
  if (!create_bitmap_file(bitmap_name)) {
    fail(ex_cantcreat, "\nERROR: Cannot create bitmap image file %s for saving\n", bitmap_name);
  }
}

// Writes the slot's portrait at bitmap_name. A file already there that does
// not hold the very bytes written now, and does not show the portrait either
// (an edit, or anything else), is first kept under a backup name. True when
// a file was kept.
bool dump_portrait(const char* bitmap_name, std::uint32_t offset) {
  start_portrait_file(bitmap_name, offset);
  bool kept = false;
  if (workspace.bitmap_file.replaced_size >= 0 && !bitmap_file_holds_its_bytes()) {
    release_bitmap_file();  // nothing written to it
    if (compare_file_with_image(bitmap_name, offset) == file_differs) {
      keep_under_backup_name(bitmap_name, "it differs from the portrait the image holds",
                             "it differs from the image's portrait", new_line());
      kept = true;
    }
    start_portrait_file(bitmap_name, offset);  // the comparison used the buffers
  }
  if (!close_bitmap_file()) fail_portrait_write(bitmap_name);
  return kept;
}

}  // namespace

void dump_portraits(const char* rom_path) {
  open_portrait_image(rom_path, rom_read_write);
  platform_make_directory(portrait_directory);
  find_shared_slots();
  int kept = 0;
  for (int slot = 0; slot < player_slot_count; ++slot) {
    const std::uint32_t offset = snes_to_rom_offset(workspace.portrait_table.entry[slot]);
    if (offset == 0) continue;
    if (!rom_contains(offset, portrait_data_size)) {
      console_print("%sWARNING: portrait 0x%02X at ROM file location 0x%06X runs past the end of the image, not dumped\n",
                    new_line(), static_cast<unsigned>(slot), static_cast<unsigned>(offset));
      continue;
    }
    const char* bitmap_name = portrait_file_name(slot);
    if (dump_portrait(bitmap_name, offset)) ++kept;
    console_print("\rdumping: %s", bitmap_name);  // only once the file is complete
    progress_on_line = true;
    const int earlier = earlier_shared_slot(slot);
    if (earlier >= 0) {
      console_print("\nNOTE: portrait 0x%02X shares bytes of the image with portrait 0x%02X: edit one of their files, not both\n",
                    static_cast<unsigned>(slot), static_cast<unsigned>(earlier));
      progress_on_line = false;
    }
    if (note_other_format_file(slot, bitmap_name, progress_on_line ? "\n" : "")) progress_on_line = false;
  }
  if (kept == 0) {
    console_print("\rDone.                    \n");
  } else {
    console_print("\rDone. %d earlier file%s kept under a backup name\n", kept, kept == 1 ? "" : "s");
  }
  close_open_files();
}
