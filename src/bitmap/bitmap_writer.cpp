#include "bitmap/bitmap_writer.h"

#include <cstdio>

#include "bitmap/bitmap_format.h"
#include "cli/report.h"
#include "workspace/little_endian.h"
#include "workspace/workspace.h"

namespace {

// Each step reports whether it reached the stream; a full disk or a file-size
// limit may only show when the buffered bytes are written out at the close.
bool put(const void* bytes, std::size_t count) {
  return std::fwrite(bytes, 1, count, workspace.bitmap_file.file) == count;
}

bool put16(std::uint16_t value) {
  std::uint8_t bytes[2];
  store_le16(bytes, value);
  return put(bytes, 2);
}

bool put32(std::uint32_t value) {
  std::uint8_t bytes[4];
  store_le32(bytes, value);
  return put(bytes, 4);
}

bool skip(long count) { return std::fseek(workspace.bitmap_file.file, count, SEEK_CUR) == 0; }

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

bool write_contents() {
  const BitmapHeader& h = workspace.bitmap_header;
  bool ok = put16(h.signature) && put32(h.file_size) && skip(4);  // reserved words stay zero
  ok = ok && put32(h.pixel_offset) && put32(h.info_header_size);
  ok = ok && put32(static_cast<std::uint32_t>(h.width)) && put32(static_cast<std::uint32_t>(h.height));
  ok = ok && put16(h.planes) && put16(h.bits_per_pixel) && put32(h.compression) && put32(h.image_size);
  ok = ok && skip(8);  // the two resolution fields stay zero
  ok = ok && put32(h.colours_used) && put32(h.colours_important);
  ok = ok && put(workspace.bmp_palette.bytes, bmp_palette_size);
  return ok && put(workspace.pixel_block.bytes, pixel_block_size);
}

}  // namespace

void write_portrait_bitmap(const char* path) {
  BitmapFile& bitmap = workspace.bitmap_file;
  bitmap.file = std::fopen(path, "wb+");
  if (bitmap.file == nullptr) fail(ex_cantcreat, "\nERROR: Cannot create bitmap image file %s for saving\n", path);
  bitmap.is_open = 1;
  fill_header();
  const bool written = write_contents();
  const bool closed = std::fclose(bitmap.file) == 0;
  bitmap.is_open = 0;
  if (!written || !closed) fail(ex_ioerr, "\nERROR: Cannot write bitmap image file %s\n", path);
}
