#include "rom/rom_image.h"

#include <cstring>

#include "cli/program_lines.h"
#include "cli/report.h"
#include "rom/foreign_file.h"
#include "workspace/workspace.h"

void rom_open(const char* path, RomAccess access) {
  RomImage& rom = workspace.rom;
  // Anything but a regular file (a folder, a FIFO, a device) is never opened.
  rom.file = platform_open_existing(path, access == rom_read_write, &rom.file_identity, &rom.size);
  if (rom.file == no_file) fail(ex_noinput, "ERROR: Cannot open rom file %s\n", path);
  rom.is_open = 1;

  // The game's identity bytes vouch for the image; without them a file that
  // begins as a picture, an archive or a patch does is refused for what it
  // is, before anything else is said of it.
  (void)rom_read_at(rom_identity_offset, rom.identity, 6);  // bytes past the end stay zero
  const bool expected_identity = std::strcmp(rom.identity, expected_rom_identity) == 0;
  if (!expected_identity) {
    std::uint8_t head[foreign_file_head_size];
    const std::int64_t got = rom_read_some_at(0, head, sizeof head);
    const char* kind = foreign_file_kind(head, got < 0 ? 0 : static_cast<std::size_t>(got));
    if (kind != nullptr) fail(ex_dataerr, "ERROR: %s seems to be %s, not a ROM image of Torvane TE (U)\n", path, kind);
  }

  const bool headered = (rom.size & 0x200) != 0;
  const bool expected_size = rom.size == expected_rom_size;
  if (headered) {
    if (program_lines_on()) program_line_image(rom.size, true, expected_size, identity_unread);
    fail(ex_dataerr, "ERROR: Header detected, please remove first 512 bytes of %s\n", path);
  }
  if (rom.size < rom_shortest_size) {
    fail(ex_dataerr, "ERROR: %s is too short to be a ROM image of Torvane TE (U): %lld bytes, where the image is %lld\n",
         path, static_cast<long long>(rom.size), static_cast<long long>(expected_rom_size));
  }
  if (!expected_size) {
    console_print("WARNING: %s is not the expected size of %d bytes\n", path, static_cast<int>(expected_rom_size));
  }
  if (!expected_identity) {
    console_print("WARNING: Unexpected ROM image, expecting Torvane TE (U) for the SNES\n");
  }
  if (program_lines_on()) {
    program_line_image(rom.size, false, expected_size, expected_identity ? identity_expected : identity_unexpected);
  }
}

bool rom_read_at(std::uint32_t offset, void* buffer, std::uint32_t length) {
  return rom_read_some_at(offset, buffer, length) == static_cast<std::int64_t>(length);
}

std::int64_t rom_read_some_at(std::uint32_t offset, void* buffer, std::uint32_t length) {
  return platform_read_at(workspace.rom.file, offset, buffer, length);
}

bool rom_write_at(std::uint32_t offset, const void* buffer, std::uint32_t length) {
  return platform_write_at(workspace.rom.file, offset, buffer, length);
}

bool rom_may_replace(const char* path, std::int64_t* size) {
  FileIdentity named{};
  std::int64_t found = 0;
  const PathKind kind = platform_examine_path(path, &named, &found);
  if (size != nullptr) *size = kind == path_regular ? found : -1;
  switch (kind) {
    case path_missing:
    case path_unknown:  // the create fails on its own, with the same message
      return true;
    case path_regular:
      return !workspace.rom.is_open || !same_file(named, workspace.rom.file_identity);
    case path_special:
      break;
  }
  return false;
}

bool rom_contains(std::uint32_t offset, std::uint32_t length) {
  // The sum is 64-bit: 0xFFFFFFFF + 1 cannot wrap to 0 and pass.
  return static_cast<std::int64_t>(offset) + length <= workspace.rom.size;
}

bool rom_close_checked() {
  RomImage& rom = workspace.rom;
  if (!rom.is_open) return true;
  // Cleared before the close, so a failed close is not tried again on the same handle.
  rom.is_open = 0;
  return platform_close(rom.file);
}

void rom_close() { (void)rom_close_checked(); }
