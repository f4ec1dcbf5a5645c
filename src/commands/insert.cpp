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

// Writes the 1,744 bytes at offset with one write that has reached the file
// before the next slot is read.
bool write_portrait_at(std::uint32_t offset, const std::uint8_t* bytes) { return rom_write_at(offset, bytes, portrait_data_size); }

struct InsertCount {
  int ready;
  int refused;
  int unchanged;  // of the ready ones: equal to what the slot holds
  int skipped;    // slots whose portrait the image does not hold
};

// True when the encoded TileBlock and SnesPalette are the bytes the slot holds.
bool same_as_current() {
  const CurrentPortrait& current = workspace.current_portrait;
  return same_bytes(current.bytes, workspace.tile_block.bytes, tile_block_size) &&
         same_bytes(current.bytes + tile_block_size, workspace.snes_palette.bytes, snes_palette_size);
}

void print_inserting_line(int slot) {
  const SnesAddress address = workspace.portrait_table.entry[slot];
  console_print(workspace.show_snes_addresses ? "inserting %s into SNES memory location $%06X\n"
                                              : "inserting %s into ROM file location 0x%06X\n",
                portrait_file_name(slot),
                static_cast<unsigned>(workspace.show_snes_addresses ? address : snes_to_rom_offset(address)));
}

// The slots held back because a later slot shares their bytes are said (and
// in place written), in slot order, once the last such slot has had its turn:
// a refusal there leaves them unwritten.
void write_held_back(int slot, const char* rom_path) {
  SharedSlots& shared = workspace.shared;
  for (int held = 0; held <= slot; ++held) {
    if (!shared.pending[held] || shared.last_later[held] > slot) continue;
    shared.pending[held] = false;
    print_inserting_line(held);
    if (workspace.patch_format != patch_none) continue;
    const std::uint32_t offset = snes_to_rom_offset(workspace.portrait_table.entry[held]);
    if (!write_portrait_at(offset, workspace.patch.portrait[shared.collected[held]])) {
      fail(ex_ioerr, "ERROR: Cannot write portrait 0x%02X into rom file %s\n", static_cast<unsigned>(held), rom_path);
    }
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

// The insert's walk over the slots. Each encoded portrait is written in place,
// or collected for a patch, or (in a dry run) collected and counted: there a
// refused bitmap is counted too and the walk goes on. Each slot's file is
// compared with what the slot then holds: the image with the collected
// portraits laid over, which in place is the image as written so far. Slots
// sharing bytes are collected in every mode: a later one's file that shows
// the image's own portrait is an untouched copy and is skipped, and two
// different edits of them are refused.
InsertCount insert_or_check(const char* rom_path) {
  const bool dry_run = workspace.dry_run;
  const bool patch = workspace.patch_format != patch_none;
  const bool records = program_lines_on();
  InsertCount count{0, 0, 0, 0};
  open_portrait_image(rom_path, patch || dry_run ? rom_read_only : rom_read_write);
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
    const int earlier = shared.earlier[slot];
    const bool shares = earlier >= 0 || shared.last_later[slot] >= 0;
    if (shares) {
      const FileComparison verdict = compare_file_with_image(bitmap_name, offset);
      shared.edited[slot] = verdict == file_differs;
      if (earlier >= 0 && verdict == file_same) {
        console_print("Skipping %s: it shows the portrait the image holds, and portrait 0x%02X shares its bytes with "
                      "portrait 0x%02X, whose file goes in\n",
                      bitmap_name, number, static_cast<unsigned>(earlier));
        if (!dry_run) write_held_back(slot, rom_path);
        ++count.ready;
        ++count.unchanged;
        if (records) program_line_file(slot, bitmap_name, verdict_unchanged, 0);
        continue;
      }
    }
    // What the slot holds when its turn comes, the same in every mode.
    if (!load_current_portrait(offset)) fail(ex_ioerr, "ERROR: Cannot read rom file %s\n", rom_path);
    if (!read_portrait_file(bitmap_name)) {  // returns only in a dry run
      ++count.refused;
      if (records) program_line_file(slot, bitmap_name, verdict_refused, workspace.last_refusal);
      continue;
    }
    if (dry_run && workspace.patch_format == patch_none && !platform_may_write(bitmap_name)) {
      console_print("WARNING: %s is read-only: /insert cannot open it to read it, /insert /bps takes it\n", bitmap_name);
    }
    if (shares && earlier >= 0 && shared.edited[slot] && !check_second_edit(slot, bitmap_name)) {
      ++count.refused;
      if (records) program_line_file(slot, bitmap_name, verdict_refused, workspace.last_refusal);
      continue;
    }
    encode_portrait();
    bmp_palette_to_snes();
    finish_portrait_colours(bitmap_name);  // an untouched portrait as the image holds it; its warnings
    if (patch || dry_run || shares) {  // in place, the image itself holds the rest
      shared.collected[slot] = static_cast<std::int16_t>(workspace.patch.portraits);
      collect_patch_portrait(offset);
    }
    if (dry_run) {
      ++count.ready;
      const bool same = same_as_current();
      if (same) ++count.unchanged;
      if (records) program_line_file(slot, bitmap_name, same ? verdict_unchanged : verdict_changes, 0);
      continue;
    }
    if (shares) {  // written (and said) once the last slot sharing its bytes has had its turn
      shared.pending[slot] = true;
      write_held_back(slot, rom_path);
      continue;
    }
    print_inserting_line(slot);
    if (patch) continue;
    std::uint8_t bytes[portrait_data_size];
    std::memcpy(bytes, workspace.tile_block.bytes, tile_block_size);
    std::memcpy(bytes + tile_block_size, workspace.snes_palette.bytes, snes_palette_size);
    if (!write_portrait_at(offset, bytes)) {
      fail(ex_ioerr, "ERROR: Cannot write portrait 0x%02X into rom file %s\n", number, rom_path);
    }
  }
  return count;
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
  if (!rom_close_checked()) fail(ex_ioerr, "ERROR: Cannot write rom file %s\n", rom_path);
  close_open_files();
}

void check_portraits(const char* rom_path) {
  workspace.dry_run = true;
  const InsertCount count = insert_or_check(rom_path);
  if (program_lines_on()) {
    program_line_checked(count.ready - count.unchanged, count.unchanged, count.refused, count.skipped);
  } else {
    console_print("Checked: %d ready to insert, %d refused\n", count.ready, count.refused);
  }
  close_open_files();
  if (workspace.first_refusal != 0) end_process(static_cast<ExitStatus>(workspace.first_refusal));
}
