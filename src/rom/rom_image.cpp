#include "rom/rom_image.h"

#include <cstdio>
#include <cstring>

#include "cli/report.h"
#include "workspace/workspace.h"

void rom_open(const char* path, RomAccess access) {
  RomImage& rom = workspace.rom;
  rom.file = std::fopen(path, access == rom_read_only ? "rb" : "rb+");
  if (rom.file == nullptr) fail(ex_noinput, "ERROR: Cannot open rom file %s\n", path);
  rom.is_open = 1;

  rom.size = platform_stream_size(rom.file);
  // A pipe or a FIFO has no size and would hold up the first read for ever.
  if (rom.size < 0) fail(ex_noinput, "ERROR: Cannot open rom file %s\n", path);
  if ((rom.size & 0x200) != 0) fail(ex_dataerr, "ERROR: Header detected, please remove first 512 bytes of %s\n", path);
  if (rom.size != expected_rom_size) {
    console_print("WARNING: %s is not the expected size of %d bytes\n", path, static_cast<int>(expected_rom_size));
  }

  platform_seek(rom.file, rom_identity_offset);
  (void)std::fread(rom.identity, 1, 6, rom.file);
  if (std::strcmp(rom.identity, expected_rom_identity) != 0) {
    console_print("WARNING: Unexpected ROM image, expecting Torvane TE (U) for the SNES\n");
  }
}

bool rom_is_at(const char* path) { return workspace.rom.is_open && platform_is_same_file(workspace.rom.file, path); }

bool rom_contains(std::uint32_t offset, std::uint32_t length) {
  return static_cast<std::int64_t>(offset) + length <= workspace.rom.size;
}

bool rom_read_at(std::uint32_t offset, void* buffer, std::uint32_t length) {
  std::FILE* file = workspace.rom.file;
  return platform_seek(file, offset) && std::fread(buffer, 1, length, file) == length;
}

bool rom_close_checked() {
  RomImage& rom = workspace.rom;
  if (!rom.is_open) return true;
  const bool flushed = std::fflush(rom.file) == 0;
  const bool closed = std::fclose(rom.file) == 0;
  rom.is_open = 0;
  return flushed && closed;
}
