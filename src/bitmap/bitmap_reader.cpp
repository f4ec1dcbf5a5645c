#include "bitmap/bitmap_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "bitmap/bitmap_file.h"
#include "bitmap/bitmap_format.h"
#include "bitmap/picture_bounds.h"
#include "cli/report.h"
#include "fit/fit_scale.h"
#include "gfx/colour_mapping.h"
#include "gfx/colour_set.h"
#include "gfx/palette.h"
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

// For a table longer than 32 entries whose pixels use only the first 32: true
// when the entries past them hold two or more colours that none of the first
// 32 has, which the portrait then leaves out. The one colour that editors pad
// a table of 256 with (ImageMagick, PIL and netpbm write black there) is no
// colour of the picture; a table cut short counts as none.
bool has_unused_colours() {
  FileColourTable& colours = workspace.file_colours;
  // Entries that lie before the pixels (a table that colours used 0 calls
  // 256 entries long may be only 32).
  std::uint32_t entries = colours.entries;
  const std::int64_t room = (static_cast<std::int64_t>(workspace.bitmap_header.pixel_offset) - colour_table_offset()) / 4;
  if (room >= palette_colour_count && room < entries) entries = static_cast<std::uint32_t>(room);
  if (!read_colour_entries(entries)) return false;
  clear_colour_set();
  for (int i = 0; i < palette_colour_count; ++i) (void)add_to_colour_set(bmp_entry_to_snes_color(&colours.bytes[4 * i]));
  int others = 0;
  for (std::uint32_t i = palette_colour_count; i < entries && others < 2; ++i) {
    others += add_to_colour_set(bmp_entry_to_snes_color(&colours.bytes[4 * i])) ? 1 : 0;
  }
  return others >= 2;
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

  // Colours used 0 means a whole table of 256.
  if (h.colours_used != 0 && h.colours_used < palette_colour_count) {
    warn_bitmap("WARNING: bitmap %s has less than 32 colors, no biggie\n", path);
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
    if (highest >= palette_colour_count) {
      if (highest < colours.entries && !read_colour_entries(highest + 1)) return truncated(path, "colour table");
    } else if (has_unused_colours()) {
      warn_bitmap("WARNING: bitmap %s has more than 32 colors, using first 32 only\n", path);
    }
  }
  (void)close_bitmap_file();  // only read from: nothing to lose at the close

  return map_portrait_colours(path);
}

namespace {

[[noreturn]] void picture_refused(const char* path, const char* why) {
  fail(ex_dataerr, "ERROR: %s is a bitmap this tool cannot read: %s\n", path, why);
}

// The bit-field masks of a 32-bit bitmap: the usual red, green, blue, and
// the alpha mask a version 4 or 5 header adds. False for any other masks.
bool usual_masks(bool& alpha) {
  std::uint8_t masks[16] = {};
  const BitmapHeader& h = workspace.bitmap_header;
  const std::size_t mask_bytes = h.info_header_size >= 56 ? 16 : 12;
  if (!read_bitmap_bytes(bmp_header_size, masks, mask_bytes)) return false;
  alpha = mask_bytes == 16 && load_le32(masks + 12) == 0xFF000000u;
  return load_le32(masks) == 0x00FF0000u && load_le32(masks + 4) == 0x0000FF00u && load_le32(masks + 8) == 0x000000FFu;
}

}  // namespace

bool read_picture_bitmap(const char* path) {
  const std::size_t header_bytes = read_header();
  const BitmapHeader& h = workspace.bitmap_header;
  if (h.info_header_size == os2_info_header_size) picture_refused(path, "an OS/2 bitmap; save it as a Windows BMP");
  if (header_bytes < bmp_header_size || h.info_header_size < bmp_info_header_size) {
    (void)truncated(path, "header");
  }
  const int bits = h.bits_per_pixel;
  bool alpha = false;
  if (bits != 8 && bits != 24 && bits != 32) picture_refused(path, "it is not of 8, 24 or 32 bits a pixel");
  if (!(h.compression == 0 || (bits == 32 && h.compression == 3 && usual_masks(alpha)))) {
    picture_refused(path, "it is compressed");
  }
  const bool top_down = h.height < 0;
  const std::int64_t height = top_down ? -static_cast<std::int64_t>(h.height) : h.height;
  if (h.width > 0) bound_picture_pixels(path, static_cast<std::uint64_t>(h.width), static_cast<std::uint64_t>(height));
  start_fit_picture(path, h.width < 1 ? 0 : h.width, static_cast<int>(std::min<std::int64_t>(height, 0x7FFFFFFF)), 1);
  const int width = h.width;
  FileColourTable& colours = workspace.file_colours;
  std::memset(colours.bytes, 0, sizeof colours.bytes);
  colours.entries = bits == 8 ? colour_table_entries() : 0;
  if (bits == 8 && !read_colour_entries(colours.entries)) (void)truncated(path, "colour table");

  const std::size_t stride = (static_cast<std::size_t>(width) * static_cast<std::size_t>(bits) + 31) / 32 * 4;
  std::uint8_t* row = workspace.fit_scale.row;
  for (std::int64_t r = 0; r < height; ++r) {
    const std::int64_t at = static_cast<std::int64_t>(h.pixel_offset) + r * static_cast<std::int64_t>(stride);
    if (!read_bitmap_bytes(at, row, stride)) (void)truncated(path, "pixels");
    const int y = static_cast<int>(top_down ? r : height - 1 - r);
    if (bits == 8) {
      // Indices to RGB in place, from the row's end.
      for (int x = width - 1; x >= 0; --x) {
        const std::uint8_t index = row[x];
        if (index >= colours.entries) fail(ex_dataerr, "ERROR: %s has pixels beyond its colour table\n", path);
        const std::uint8_t* entry = &colours.bytes[4 * index];
        row[3 * x] = entry[2], row[3 * x + 1] = entry[1], row[3 * x + 2] = entry[0];
      }
      add_fit_row(row, 3, y, 0, 1, width);
      continue;
    }
    const int step = bits / 8;
    for (int x = 0; x < width; ++x) {
      std::uint8_t* px = row + static_cast<std::ptrdiff_t>(x) * step;
      const std::uint8_t blue = px[0];
      px[0] = px[2], px[2] = blue;
      if (step == 4 && !alpha) px[3] = 255;
    }
    add_fit_row(row, step, y, 0, 1, width);
  }
  return bits == 8;
}
