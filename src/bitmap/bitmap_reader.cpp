#include "bitmap/bitmap_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "bitmap/bitmap_file.h"
#include "bitmap/bitmap_format.h"
#include "cli/report.h"
#include "gfx/colour_mapping.h"
#include "gfx/colour_set.h"
#include "workspace/little_endian.h"
#include "workspace/workspace.h"

namespace {

// Takes the 54 header bytes into the BitmapHeader; bytes the file does not
// have read as zero. Returns how many bytes it had.
std::size_t read_header() {
  std::uint8_t bytes[bmp_header_size] = {};
  const std::size_t got = std::min<std::size_t>(workspace.bitmap_file.loaded, bmp_header_size);
  std::memcpy(bytes, workspace.bitmap_file.bytes, got);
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

// Entries the colour table holds: colours used, where 0 means all 256, and
// never more than an 8-bit pixel can name.
std::uint32_t colour_table_entries() {
  const std::uint32_t used = workspace.bitmap_header.colours_used;
  return used == 0 ? file_colour_table_entries
                   : std::min(used, static_cast<std::uint32_t>(file_colour_table_entries));
}

[[nodiscard]] bool truncated(const char* path, const char* part) {
  char message[96];
  std::snprintf(message, sizeof message, "ERROR: %%s is cut short: the file ends inside its %s\n", part);
  return refuse_bitmap(ex_dataerr, message, path);
}

// Loads entries [0, count) of the colour table into FileColourTable; the rest
// stay black. False when the file ends first.
bool read_colour_entries(std::uint32_t count) {
  return read_bitmap_bytes(colour_table_offset(), workspace.file_colours.bytes, 4 * static_cast<std::size_t>(count));
}

}  // namespace

bool read_portrait_bitmap(const char* path) {
  if (!open_bitmap_file(path)) return refuse_bitmap(ex_noinput, "ERROR: Cannot open bitmap image file %s\n", path);
  load_bitmap_bytes();

  const std::size_t header_bytes = read_header();
  const BitmapHeader& h = workspace.bitmap_header;
  if (header_bytes < 2 || h.signature != bmp_signature) {
    return refuse_bitmap(ex_dataerr, "ERROR: %s does not appear to be a bitmap image\n", path);
  }
  if (h.info_header_size == os2_info_header_size) {
    return refuse_bitmap(ex_dataerr, "ERROR: %s is an OS/2 bitmap; save it as a Windows BMP or a PNG\n", path);
  }
  if (header_bytes < bmp_header_size) return truncated(path, "header");
  if (h.bits_per_pixel != 8) return refuse_bitmap(ex_dataerr, "ERROR: bitmap must be indexed 8bit", path);
  if (h.width != portrait_width || h.height != portrait_height) {
    return refuse_bitmap(ex_dataerr, "ERROR: bitmap must be 48 pixels wide by 56 pixels tall", path);
  }
  if (h.compression != 0) {
    return refuse_bitmap(ex_dataerr, "ERROR: %s appears to be a compressed bitmap, no compression plz\n", path);
  }

  if (h.colours_used > palette_colour_count) {
    warn_bitmap("WARNING: bitmap has more than 32 colors, using first 32 only\n", path);
  } else if (h.colours_used < palette_colour_count) {
    warn_bitmap("WARNING: bitmap has less than 32 colors, no biggie\n", path);
  }

  // The first 32 entries (fewer when the table is shorter), then the pixels;
  // entries above 31 only when pixels use them.
  FileColourTable& colours = workspace.file_colours;
  std::memset(colours.bytes, 0, sizeof colours.bytes);
  colours.entries = colour_table_entries();
  colours.by_colour = false;
  if (!read_colour_entries(std::min(colours.entries, static_cast<std::uint32_t>(palette_colour_count)))) {
    return truncated(path, "colour table");
  }
  if (!read_bitmap_bytes(h.pixel_offset, workspace.pixel_block.bytes, pixel_block_size)) return truncated(path, "pixels");
  // Entries above 31 only when the table has them and pixels use them (a
  // pixel beyond the table is the colour mapping's to refuse).
  if (colours.entries > palette_colour_count) {
    const std::uint32_t highest = highest_pixel();
    if (highest >= palette_colour_count && highest < colours.entries && !read_colour_entries(highest + 1)) {
      return truncated(path, "colour table");
    }
  }
  (void)close_bitmap_file();  // only read from: nothing to lose at the close

  return map_portrait_colours(path);
}
