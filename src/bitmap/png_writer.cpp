/*
 * Encodes the workspace's portrait as an 8-bit palette PNG into the byte buffer, and only then
 * creates the file, whose close writes the bytes out.
 */
#include "bitmap/png_writer.h"

#include <cstring>

#include "bitmap/bitmap_file.h"
#include "bitmap/png_codec.h"
#include "cli/report.h"
#include "workspace/workspace.h"

namespace {

void put_png_bytes(png_structp, png_bytep data, std::size_t count) { write_bitmap_bytes(data, count); }

void flush_png_bytes(png_structp) {}  // written out at the close

// Runs under png_step, which a libpng error re-enters by longjmp, so its locals are plain data
// without destructors.
void write_png() {
  png_structp png = png_codec();
  png_infop info = png_codec_info();
  png_set_write_fn(png, nullptr, put_png_bytes, flush_png_bytes);
  png_set_IHDR(png, info, portrait_width, portrait_height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[palette_colour_count];
  for (int i = 0; i < palette_colour_count; ++i) {
    // Entries are four bytes, blue first, while png_color starts with red: 10, 20, 30 becomes red
    // 30, green 20, blue 10.
    const std::uint8_t* entry = &workspace.bmp_palette.bytes[4 * i];
    palette[i] = {entry[2], entry[1], entry[0]};
  }
  png_set_PLTE(png, info, palette, palette_colour_count);
  png_write_info(png, info);
  for (int y = 0; y < portrait_height; ++y) {  // top row first; the PixelBlock is bottom-up
    // For y = 0 the offset is 55 * 48 = 2640, the block's last row.
    png_write_row(png, &workspace.pixel_block.bytes[(portrait_height - 1 - y) * portrait_width]);
  }
  png_write_end(png, nullptr);
}

}  // namespace

void encode_portrait_png() {
  start_bitmap_bytes();
  if (!run_png_writer(write_png)) workspace.bitmap_file.write_failed = true;
}

void write_portrait_png(const char* path) {
  encode_portrait_png();
  if (!create_bitmap_file(path)) fail(ex_cantcreat, "\nERROR: Cannot create bitmap image file %s for saving\n", path);
  if (!close_bitmap_file()) fail_portrait_write(path);
}
