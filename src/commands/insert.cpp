#include "commands/insert.h"

#include <cstdio>
#include <cstring>

#include "bitmap/portrait_file.h"
#include "cli/program_lines.h"
#include "cli/report.h"
#include "commands/portrait_compare.h"
#include "commands/portrait_files.h"
#include "commands/rom_portrait.h"
#include "commands/shared_slots.h"
#include "commands/staged_file.h"
#include "gfx/colour_mapping.h"
#include "gfx/palette.h"
#include "gfx/tile_codec.h"
#include "patch/patch_changes.h"
#include "patch/patch_writer.h"
#include "rom/address_map.h"
#include "rom/address_tables.h"
#include "rom/rom_image.h"
#include "workspace/same_bytes.h"
#include "workspace/workspace.h"

namespace {

struct InsertCount {
  int ready;
  int refused;
  int unchanged;  // of the ready ones: equal to what the slot holds
  int skipped;    // slots whose portrait the image does not hold
  int absent;     // slots with no file: they keep the image's portrait
  int absent_other;  // of those, slots with a file of the other format
};

// True when the encoded TileBlock and SnesPalette are the bytes the slot holds.
bool same_as_current() {
  const CurrentPortrait& current = workspace.current_portrait;
  return same_bytes(current.bytes, workspace.tile_block.bytes, tile_block_size) &&
         same_bytes(current.bytes + tile_block_size, workspace.snes_palette.bytes, snes_palette_size);
}

// The slot's place as the lines give it: its SNES address with "/m", else its file offset.
unsigned place_of(int slot) {
  const SnesAddress address = workspace.portrait_table.entry[slot];
  return static_cast<unsigned>(workspace.show_snes_addresses ? address : snes_to_rom_offset(address));
}

void print_inserting_line(int slot) {  // one print a line
  console_print(workspace.show_snes_addresses ? "inserting %s into SNES memory location $%06X\n"
                                              : "inserting %s into ROM file location 0x%06X\n",
                portrait_file_name(slot), place_of(slot));
}

// The slots held back because a later slot shares their bytes are said, in
// slot order, once the last such slot has had its turn.
void say_held_back(int slot) {
  SharedSlots& shared = workspace.shared;
  for (int held = 0; held <= slot; ++held) {
    if (!shared.pending[held] || shared.last_later[held] > slot) continue;
    shared.pending[held] = false;
    print_inserting_line(held);
  }
}

// A slot sharing bytes with an earlier one whose file edits them: its own
// file, read and placed, is refused when it is another edit of them (not the
// picture the earlier edit leaves there). Returns true when it may go on.
bool check_second_edit(int slot, const char* bitmap_name) {
  const int other = earlier_edited_shared_slot(slot);
  if (other < 0 || file_shows_current_portrait()) return true;
  char message[320];
  char other_name[sizeof workspace.portrait_name_buffer];
  std::snprintf(other_name, sizeof other_name, "%s", portrait_file_name(other));
  std::snprintf(message, sizeof message,
                "ERROR: %%s and %s are two different edits of the same bytes of the image (portraits 0x%02X and "
                "0x%02X), so neither is inserted: edit one of them and put the other back as the dump wrote it\n",
                other_name, static_cast<unsigned>(slot), static_cast<unsigned>(other));
  (void)portrait_file_name(slot);
  return refuse_bitmap(ex_dataerr, message, bitmap_name);
}

// Both formats' files of the slot there, showing different pictures (the
// PixelBlock and BmpPalette: the file just read): the command of either
// format would take another one, so neither is taken. Returns true when it
// may go on.
bool check_one_file_a_slot(int slot) {
  if (!other_format_differs(slot)) return true;
  char other_name[sizeof workspace.portrait_name_buffer];
  char message[400];
  std::snprintf(message, sizeof message,
                "ERROR: %%s and %s show different portraits for slot 0x%02X, and /insert takes the one, /insert /png "
                "the other: remove (or rename) the one that is not the portrait you want\n",
                other_format_file_name(slot, other_name), static_cast<unsigned>(slot));
  return refuse_bitmap(ex_dataerr, message, portrait_file_name(slot));
}

// The in-place insert takes a read-only file only when it changes nothing,
// as it always refused one it had to open for writing.
bool check_writable(const char* bitmap_name) {
  if (workspace.patch_format != patch_none || platform_may_write(bitmap_name)) return true;
  return refuse_bitmap(ex_noinput,
                       "ERROR: %s is read-only: the in-place insert takes a read-only file only when it changes "
                       "nothing; make it writable, or /insert /bps takes it\n",
                       bitmap_name);
}

// A file for a slot whose portrait does not lie in the image: /check says it is not taken.
void say_file_not_inserted(int slot) {
  const char* name = portrait_file_name(slot);
  if (!workspace.dry_run || platform_examine_path(name, nullptr) == path_missing) return;
  console_print("WARNING: %s is not inserted: portrait 0x%02X does not lie in the image (its address is $%06X), so "
                "no file can change it\n",
                name, static_cast<unsigned>(slot), static_cast<unsigned>(workspace.portrait_table.entry[slot]));
}

// The insert's walk over the slots: every slot's file read, converted and
// compared with what the slot then holds (the image with the portraits
// collected so far laid over), and collected when it changes them; in a dry
// run a refused file is counted too and the walk goes on, elsewhere it ends
// the run, nothing written. A slot with no file keeps the image's portrait. Slots sharing
// bytes: a later one's file that shows the image's own portrait is an
// untouched copy and is skipped, and two different edits of them are
// refused.
InsertCount insert_or_check(const char* rom_path) {
  const bool dry_run = workspace.dry_run;
  const bool patch = workspace.patch_format != patch_none;
  const bool records = program_lines_on();
  InsertCount count{0, 0, 0, 0, 0, 0};
  open_portrait_image(rom_path, patch || dry_run ? rom_read_only : rom_read_write);  // its table loaded
  start_patch_changes();
  find_shared_slots();
  SharedSlots& shared = workspace.shared;
  bool folder_seen = false;  // the portraits folder looked for, at the first file the walk needs
  for (int slot = 0; slot < player_slot_count; ++slot) {
    const SnesAddress address = workspace.portrait_table.entry[slot];
    const std::uint32_t offset = snes_to_rom_offset(address);
    const auto number = static_cast<unsigned>(slot);
    if (offset == 0) {
      console_print("Cannot insert compressed portrait 0x%02X at SNES memory location $%06X\n", number, address);
      say_file_not_inserted(slot);
      ++count.skipped;
      if (records) program_line_file(slot, portrait_file_name(slot), in_work_ram(address) ? verdict_ram : verdict_zero, 0);
      continue;
    }
    if (!rom_contains(offset, portrait_data_size)) {
      console_print("WARNING: portrait 0x%02X at ROM file location 0x%06X runs past the end of the image, not inserted\n",
                    number, offset);
      ++count.skipped;
      if (records) program_line_file(slot, portrait_file_name(slot), verdict_outside, 0);
      continue;
    }
    if (!folder_seen) {
      folder_seen = true;
      if (platform_examine_path(portrait_directory, nullptr) == path_missing) {
        fail(ex_noinput, "ERROR: There is no %s folder here: run /dump first to write the portrait files into it\n",
             portrait_directory);
      }
    }
    const char* bitmap_name = portrait_file_name(slot);
    if (platform_examine_path(bitmap_name, nullptr) == path_missing) {  // the slot keeps its portrait
      char other_name[sizeof workspace.portrait_name_buffer];
      ++count.absent;
      if (platform_examine_path(other_format_file_name(slot, other_name), nullptr) != path_missing) ++count.absent_other;
      if (records) program_line_file(slot, bitmap_name, verdict_absent, 0);
      if (!dry_run) say_held_back(slot);
      continue;
    }
    const int earlier = shared.earlier[slot];
    const bool shares = earlier >= 0 || shared.last_later[slot] >= 0;
    if (shares) {
      const FileComparison verdict = compare_file_with_image(bitmap_name, offset);
      shared.edited[slot] = verdict == file_differs;
      if (earlier >= 0 && verdict == file_same) {
        console_print("Skipping %s: it shows the portrait the image holds, and portrait 0x%02X shares its bytes with "
                      "portrait 0x%02X, whose file goes in\n",
                      bitmap_name, number, static_cast<unsigned>(earlier));
        if (!dry_run) say_held_back(slot);
        ++count.ready;
        ++count.unchanged;
        if (records) program_line_file(slot, bitmap_name, verdict_unchanged, 0);
        continue;
      }
    }
    // What the slot holds when its turn comes, the same in every mode.
    if (!load_current_portrait(offset)) fail(ex_ioerr, "ERROR: Cannot read rom file %s\n", rom_path);
    bool taken = read_portrait_file(bitmap_name);  // each check returns only in a dry run when false
    if (taken && shares && earlier >= 0 && shared.edited[slot]) taken = check_second_edit(slot, bitmap_name);
    bool same = false;
    if (taken) {
      encode_portrait();  // the PixelBlock and the BmpPalette stay the file's, for its other format's file
      bmp_palette_to_snes();
      finish_portrait_colours(bitmap_name);  // an untouched portrait as the image holds it; its warnings
      same = same_as_current();
      taken = (same || check_writable(bitmap_name)) && check_one_file_a_slot(slot);
    }
    if (!taken) {
      ++count.refused;
      if (records) program_line_file(slot, bitmap_name, verdict_refused, workspace.last_refusal);
      continue;
    }
    // A file that changes nothing is left out of the changes: laid over what
    // the slot holds, its bytes would leave them as they are.
    if (!same) collect_patch_portrait(offset);
    ++count.ready;
    if (same) ++count.unchanged;
    if (dry_run) {
      if (!same) {
        console_print(workspace.show_snes_addresses ? "%s changes the portrait at SNES memory location $%06X\n"
                                                    : "%s changes the portrait at ROM file location 0x%06X\n",
                      bitmap_name, place_of(slot));
      }
      if (records) program_line_file(slot, bitmap_name, same ? verdict_unchanged : verdict_changes, 0);
      continue;
    }
    if (shares) {  // said once the last slot sharing its bytes has had its turn
      shared.pending[slot] = true;
      say_held_back(slot);
      continue;
    }
    print_inserting_line(slot);
  }
  if (count.absent > 0) {
    console_print("%d slot%s no file in %s: %s the portrait%s the image holds", count.absent,
                  count.absent == 1 ? " has" : "s have", portrait_directory, count.absent == 1 ? "it keeps" : "they keep",
                  count.absent == 1 ? "" : "s");
    if (count.absent_other > 0) {
      console_print(" (%d of them %s a %s file: /insert%s takes %s)", count.absent_other,
                    count.absent_other == 1 ? "has" : "have", workspace.portrait_format == portrait_png ? ".bmp" : ".png",
                    workspace.portrait_format == portrait_png ? "" : " /png", count.absent_other == 1 ? "it" : "those");
    }
    console_print("\n");
  }
  return count;
}

// The in-place insert's writes, once every file has been read and taken:
// each changed part of the image written in one burst, the signals that end
// the process held back until the burst is done, so that the image holds
// either none of the new portraits or all of them. A write that fails puts
// the parts written before it back as they were.
void write_collected_portraits(const char* rom_path) {
  if (!build_patch_changes()) fail(ex_ioerr, "ERROR: Cannot read rom file %s\n", rom_path);
  platform_stop_if_asked("TVN_STOP_AT", "burst");  // the last moment a signal ends the run with nothing written
  platform_hold_signals();
  PatchCursor cursor{0, 0};
  PatchRun run{};
  int written = 0;
  bool failed = false;
  while (!failed && next_changed_span(cursor, run)) {
    failed = !rom_write_at(run.offset, run.bytes, run.length);
    if (!failed && ++written == 1) platform_stop_if_asked("TVN_STOP_AT", "first-write");
  }
  bool put_back = true;
  if (failed) {
    PatchCursor again{0, 0};
    for (int i = 0; i < written && next_changed_span(again, run); ++i) {
      const PatchChanges& patch = workspace.patch;
      const std::uint8_t* source = patch.source + (run.bytes - patch.target);
      put_back = rom_write_at(run.offset, source, run.length) && put_back;
    }
  }
  platform_release_signals();
  if (failed) {
    fail(ex_ioerr, "ERROR: Cannot write rom file %s: %s\n", rom_path,
         put_back ? "nothing inserted, the image is as it was" : "the image holds some of the new portraits");
  }
}

// The collected changes as a patch beside the image, written whole under a
// temporary name and renamed into place.
void write_patch_file(const char* rom_path) {
  const char* name = patch_file_name(rom_path);
  if (!build_patch_changes()) fail(ex_ioerr, "ERROR: Cannot read rom file %s\n", rom_path);
  if (name == nullptr) {  // longer than a path may be
    fail(ex_cantcreat, "ERROR: Cannot create patch file %.*s%s\n", static_cast<int>(patch_name_stem(rom_path)), rom_path,
         patch_file_extension());
  }
  if (!open_staged_file(name)) fail(ex_cantcreat, "ERROR: Cannot create patch file %s\n", name);
  if (!write_patch(write_staged_bytes)) fail(ex_ioerr, "ERROR: Cannot read rom file %s\n", rom_path);
  if (!commit_staged_file()) fail(ex_ioerr, "ERROR: Cannot write patch file %s\n", name);
  const int changed = changed_portrait_count();
  console_print("Patch of %d changed portrait%s written to %s\n", changed, changed == 1 ? "" : "s", name);
}

}  // namespace

void insert_portraits(const char* rom_path) {
  (void)insert_or_check(rom_path);
  if (workspace.patch_format != patch_none) write_patch_file(rom_path);
  else write_collected_portraits(rom_path);
  if (!rom_close_checked()) fail(ex_ioerr, "ERROR: Cannot write rom file %s\n", rom_path);
  close_open_files();
}

void check_portraits(const char* rom_path) {
  workspace.dry_run = true;
  const InsertCount count = insert_or_check(rom_path);
  if (program_lines_on()) {
    program_line_checked(count.ready - count.unchanged, count.unchanged, count.refused, count.skipped + count.absent);
  } else {
    console_print("Checked: %d ready to insert, %d refused\n", count.ready, count.refused);
  }
  close_open_files();
  if (workspace.first_refusal != 0) end_process(static_cast<ExitStatus>(workspace.first_refusal));
}
