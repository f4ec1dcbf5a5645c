#include "bitmap/bitmap_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "bitmap/bitmap_file.h"
#include "bitmap/bitmap_format.h"
#include "cli/report.h"
#include "workspace/little_endian.h"
#include "workspace/workspace.h"

namespace {

// Reads the 54 header bytes into the BitmapHeader; bytes the file does not
// have read as zero. Returns how many bytes it had.
std::size_t read_header() {
  std::uint8_t bytes[bmp_header_size] = {};
  const std::size_t got = std::fread(bytes, 1, bmp_header_size, workspace.bitmap_file.file);
  BitmapHeader& h = workspace.bitmap_header;
  h.signature = load_le16(bytes + at_signature);
  h.file_size = load_le32(bytes + at_file_size);
  h.pixel_offset = load_le32(bytes + at_pixel_offset);
  h.info_header_size = load_le32(bytes + at_info_header_size);
  h.width = static_cast<std::int32_t>(load_le32(bytes + at_width));
  h.height = static_cast<std::int32_t>(load_le32(bytes + at_height));
  h.planes = load_le16(bytes + at_planes);
  h.bits_per_pixel = load_le16(bytes + at_bits_per_pixel);
  h.compression = load_le32(bytes + at_compression);
  h.image_size = load_le32(bytes + at_image_size);
  h.colours_used = load_le32(bytes + at_colours_used);
  h.colours_important = load_le32(bytes + at_colours_important);
  return got;
}

// The colour table follows the information header, whatever its size; headers
// shorter than the 40-byte one keep it at 54.
std::int64_t colour_table_offset() {
  const std::uint32_t size = workspace.bitmap_header.info_header_size;
  return size >= bmp_info_header_size ? 14 + static_cast<std::int64_t>(size) : bmp_header_size;
}

// Entries the colour table holds: colours used, where 0 means all 256.
std::uint32_t colour_table_entries() {
  const std::uint32_t used = workspace.bitmap_header.colours_used;
  return used == 0 ? 256 : used;
}

// Reads count bytes at offset into buffer; false when the file ends first.
bool read_at(std::int64_t offset, std::uint8_t* buffer, std::size_t count) {
  std::FILE* file = workspace.bitmap_file.file;
  return platform_seek(file, offset) && std::fread(buffer, 1, count, file) == count;
}

[[noreturn]] void truncated(const char* path, const char* part) {
  fail(ex_dataerr, "ERROR: %s is cut short: the file ends inside its %s\n", path, part);
}

}  // namespace

void read_portrait_bitmap(const char* path) {
  if (!open_bitmap_file(path, "rb+")) fail(ex_noinput, "ERROR: Cannot open bitmap image file %s\n", path);

  const std::size_t header_bytes = read_header();
  const BitmapHeader& h = workspace.bitmap_header;
  if (header_bytes < 2 || h.signature != bmp_signature) {
    fail(ex_dataerr, "ERROR: %s does not appear to be a bitmap image\n", path);
  }
  if (header_bytes < bmp_header_size) truncated(path, "header");
  if (h.bits_per_pixel != 8) fail(ex_dataerr, "ERROR: bitmap must be indexed 8bit");
  if (h.width != portrait_width || h.height != portrait_height) {
    fail(ex_dataerr, "ERROR: bitmap must be 48 pixels wide by 56 pixels tall");
  }
  if (h.compression != 0) fail(ex_dataerr, "ERROR: %s appears to be a compressed bitmap, no compression plz\n", path);

  if (h.colours_used > palette_colour_count) {
    console_print("WARNING: bitmap has more than 32 colors, using first 32 only\n");
  } else if (h.colours_used < palette_colour_count) {
    console_print("WARNING: bitmap has less than 32 colors, no biggie\n");
  }

  const std::uint32_t entries = std::min(colour_table_entries(), static_cast<std::uint32_t>(palette_colour_count));
  std::memset(workspace.bmp_palette.bytes, 0, bmp_palette_size);
  if (!read_at(colour_table_offset(), workspace.bmp_palette.bytes, 4 * entries)) truncated(path, "colour table");
  if (!read_at(h.pixel_offset, workspace.pixel_block.bytes, pixel_block_size)) truncated(path, "pixels");

  (void)close_bitmap_file();  // only read from: nothing to lose at the close
}
