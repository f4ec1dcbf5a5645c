// Any bytes as a portrait PNG: the PNG reader with its colour mapping, then
// both encoders, as "/insert /png" runs them; and the same file in a dry run
// (/check /png), which must come to the same verdict.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>

#include "bitmap/portrait_file.h"
#include "fuzz_support.h"
#include "gfx/palette.h"
#include "gfx/tile_codec.h"
#include "workspace/workspace.h"

namespace {

bool dry_run_took_it = false;

void read_and_encode(const char* path) {
  workspace.portrait_format = portrait_png;
  (void)read_portrait_file(path);
  for (const std::uint8_t pixel : workspace.pixel_block.bytes) {
    if (pixel >= palette_colour_count) __builtin_trap();  // every pixel has one of the game's 32 entries
  }
  if (workspace.bitmap_file.is_open || workspace.bitmap_file.png.png != nullptr) __builtin_trap();
  encode_portrait();
  bmp_palette_to_snes();
}

void check_only(const char* path) {
  workspace.portrait_format = portrait_png;
  workspace.dry_run = true;
  dry_run_took_it = read_portrait_file(path);
  if (workspace.bitmap_file.is_open || workspace.bitmap_file.png.png != nullptr) __builtin_trap();
  if (dry_run_took_it != (workspace.first_refusal == 0)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  enter_scratch_folder();
  mkdir("portraits", 0777);
  write_whole_file("portraits/00.png", data, size);
  const int status = run_command(read_and_encode, "portraits/00.png");
  if (status != -1 && status != 65) __builtin_trap();  // a present file is either taken or refused as data
  if (run_command(check_only, "portraits/00.png") != -1) __builtin_trap();
  if (dry_run_took_it != (status == -1)) __builtin_trap();
  return 0;
}
