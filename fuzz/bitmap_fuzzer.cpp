// Any bytes as a portrait bitmap: the reader, then both encoders, as the
// insert runs them.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>

#include "bitmap/bitmap_reader.h"
#include "fuzz_support.h"
#include "gfx/palette.h"
#include "gfx/tile_codec.h"

namespace {

void read_and_encode(const char* path) {
  read_portrait_bitmap(path);
  encode_portrait();
  bmp_palette_to_snes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  enter_scratch_folder();
  mkdir("portraits", 0777);
  write_whole_file("portraits/00.bmp", data, size);
  const int status = run_command(read_and_encode, "portraits/00.bmp");
  if (status != -1 && status != 65) __builtin_trap();  // a present file is either taken or refused as data
  return 0;
}
