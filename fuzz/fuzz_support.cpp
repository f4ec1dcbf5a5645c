#include "fuzz_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <string>

#include "bitmap/portrait_file.h"
#include "cli/report.h"
#include "commands/rom_portrait.h"
#include "gfx/palette.h"
#include "gfx/tile_codec.h"
#include "workspace/workspace.h"

// The fuzzers' own way to end "the process": back to the harness.
void end_process(ExitStatus status) { throw ToolExit{status}; }

int run_command(void (*command)(const char*), const char* path) {
  close_open_files();
  clear_workspace();
  try {
    command(path);
  } catch (const ToolExit& exit) {
    close_open_files();
    return exit.status;
  }
  return -1;
}

static std::string scratch_folder;

void enter_scratch_folder() {
  if (!scratch_folder.empty()) return;
  std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string folder = base + "/tvn-fuzz-XXXXXX";
  if (mkdtemp(folder.data()) == nullptr || chdir(folder.c_str()) != 0) std::abort();
  scratch_folder = folder;
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(scratch_folder, ignored);
  });
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
}

void write_whole_file(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
}

namespace {

PortraitFormat fuzzed_format = portrait_bmp;
bool dry_run_took_it = false;

void expect_released() {
  if (workspace.bitmap_file.is_open || workspace.bitmap_file.png.png != nullptr) __builtin_trap();
}

// The file as the first read took it: each pixel's entry and the palette.
std::uint8_t taken_pixels[pixel_block_size];
std::uint8_t taken_palette[bmp_palette_size];

std::uint16_t shown(const std::uint8_t* pixels, const std::uint8_t* palette, int i) {
  return bmp_entry_to_snes_color(&palette[4 * pixels[i]]);
}

void read_and_encode(const char* path) {
  workspace.portrait_format = fuzzed_format;
  (void)read_portrait_file(path);
  for (const std::uint8_t pixel : workspace.pixel_block.bytes) {
    if (pixel >= palette_colour_count) __builtin_trap();  // every pixel has one of the game's 32 entries
  }
  expect_released();
  std::memcpy(taken_pixels, workspace.pixel_block.bytes, pixel_block_size);
  std::memcpy(taken_palette, workspace.bmp_palette.bytes, bmp_palette_size);
  encode_portrait();
  bmp_palette_to_snes();
}

// The same file against a slot holding the very picture the first read gave,
// its palette in reverse order: an edit that changed nothing. Whichever way it
// is taken, every pixel must show the colour it showed then.
void read_against_the_same_picture(const char* path) {
  workspace.portrait_format = fuzzed_format;
  for (int i = 0; i < pixel_block_size; ++i) {
    workspace.pixel_block.bytes[i] = static_cast<std::uint8_t>(palette_colour_count - 1 - taken_pixels[i]);
  }
  for (int e = 0; e < palette_colour_count; ++e) {
    std::memcpy(&workspace.bmp_palette.bytes[4 * e], &taken_palette[4 * (palette_colour_count - 1 - e)], 4);
  }
  encode_portrait();
  bmp_palette_to_snes();
  std::memcpy(workspace.current_portrait.bytes, workspace.tile_block.bytes, tile_block_size);
  std::memcpy(workspace.current_portrait.bytes + tile_block_size, workspace.snes_palette.bytes, snes_palette_size);
  decode_current_portrait();
  if (!read_portrait_file(path)) __builtin_trap();  // the first read took it: so must this one
  expect_released();
  for (int i = 0; i < pixel_block_size; ++i) {
    if (workspace.pixel_block.bytes[i] >= palette_colour_count) __builtin_trap();
    if (shown(workspace.pixel_block.bytes, workspace.bmp_palette.bytes, i) != shown(taken_pixels, taken_palette, i)) {
      __builtin_trap();
    }
  }
}

void check_only(const char* path) {
  workspace.portrait_format = fuzzed_format;
  workspace.dry_run = true;
  dry_run_took_it = read_portrait_file(path);
  expect_released();  // a refusal in a dry run closes the file too
  if (dry_run_took_it != (workspace.first_refusal == 0)) __builtin_trap();
}

}  // namespace

void fuzz_portrait_file(const std::uint8_t* data, std::size_t size, PortraitFormat format) {
  enter_scratch_folder();
  mkdir("portraits", 0777);
  const char* path = format == portrait_png ? "portraits/00.png" : "portraits/00.bmp";
  write_whole_file(path, data, size);
  fuzzed_format = format;
  const int status = run_command(read_and_encode, path);
  if (status != -1 && status != 65) __builtin_trap();  // a present file is either taken or refused as data
  if (run_command(check_only, path) != -1) __builtin_trap();
  if (dry_run_took_it != (status == -1)) __builtin_trap();
  if (status == -1 && run_command(read_against_the_same_picture, path) != -1) __builtin_trap();
}
