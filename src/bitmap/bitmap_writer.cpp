#include "bitmap/bitmap_writer.h"

#include <cstdio>
#include <cstring>

#include "bitmap/bitmap_file.h"
#include "bitmap/bitmap_format.h"
#include "cli/report.h"
#include "workspace/little_endian.h"
#include "workspace/workspace.h"

namespace {

void fill_header() {
  BitmapHeader& h = workspace.bitmap_header;
  h.signature = bmp_signature;
  h.file_size = portrait_bitmap_file_size;
  h.pixel_offset = portrait_bitmap_pixel_offset;
  h.info_header_size = bmp_info_header_size;
  h.width = portrait_width;
  h.height = portrait_height;
  h.planes = 1;
  h.bits_per_pixel = 8;
  h.compression = 0;
  h.image_size = pixel_block_size;
  h.colours_used = palette_colour_count;
  h.colours_important = palette_colour_count;
}

// The 54 header bytes in file order; the reserved words (6-9) and the two
// resolution fields (38-45) stay zero.
void lay_out_header(std::uint8_t (&bytes)[bmp_header_size]) {
  const BitmapHeader& h = workspace.bitmap_header;
  std::memset(bytes, 0, bmp_header_size);
  store_le16(bytes + at_signature, h.signature);
  store_le32(bytes + at_file_size, h.file_size);
  store_le32(bytes + at_pixel_offset, h.pixel_offset);
  store_le32(bytes + at_info_header_size, h.info_header_size);
  store_le32(bytes + at_width, static_cast<std::uint32_t>(h.width));
  store_le32(bytes + at_height, static_cast<std::uint32_t>(h.height));
  store_le16(bytes + at_planes, h.planes);
  store_le16(bytes + at_bits_per_pixel, h.bits_per_pixel);
  store_le32(bytes + at_compression, h.compression);
  store_le32(bytes + at_image_size, h.image_size);
  store_le32(bytes + at_colours_used, h.colours_used);
  store_le32(bytes + at_colours_important, h.colours_important);
}

}  // namespace

// The header, the colour table and the pixels: a BMP's rows are bottom-up
// and 48 bytes long (a multiple of 4, so no padding), as the PixelBlock's are.
// They wait in BitmapFile's buffer and reach the file in one write at the
// close, which sees a full disk or a file-size limit.
void lay_out_portrait_bitmap() {
  start_bitmap_bytes();
  fill_header();
  std::uint8_t header[bmp_header_size];
  lay_out_header(header);
  write_bitmap_bytes(header, sizeof header);
  write_bitmap_bytes(workspace.bmp_palette.bytes, bmp_palette_size);
  write_bitmap_bytes(workspace.pixel_block.bytes, pixel_block_size);
}

void write_portrait_bitmap(const char* path) {
  lay_out_portrait_bitmap();
  if (!create_bitmap_file(path)) fail(ex_cantcreat, "\nERROR: Cannot create bitmap image file %s for saving\n", path);
  if (!close_bitmap_file()) fail_portrait_write(path);
}
