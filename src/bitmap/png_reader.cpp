#include "bitmap/png_reader.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "bitmap/bitmap_file.h"
#include "bitmap/picture_bounds.h"
#include "bitmap/png_codec.h"
#include "cli/report.h"
#include "fit/fit_scale.h"
#include "gfx/colour_mapping.h"
#include "gfx/colour_set.h"
#include "gfx/palette.h"
#include "workspace/workspace.h"

namespace {

constexpr std::size_t signature_size = 8;

[[nodiscard]] bool not_a_png(const char* path) {
  return refuse_bitmap(ex_dataerr, "ERROR: %s does not appear to be a PNG image\n", path);
}

[[nodiscard]] bool damaged_because(const char* path, const char* why) {
  char message[224];
  std::snprintf(message, sizeof message, "ERROR: %%s is a damaged PNG image (%s)\n", why);
  return refuse_bitmap(ex_dataerr, message, path);
}

// libpng's reason, or, when it ran out of the arena's memory, that said as such.
[[nodiscard]] bool damaged(const char* path) {
  if (workspace.png_arena.refused) return refuse_bitmap(ex_dataerr, "ERROR: %s cannot be read: out of memory\n", path);
  return damaged_because(path, png_error_text());
}

[[nodiscard]] bool transparent(const char* path) {
  return refuse_bitmap(ex_dataerr,
                       "ERROR: %s has transparent pixels; the game has none: flatten the picture onto a background "
                       "colour, or save it without alpha\n",
                       path);
}

std::uint8_t* pixel_at(int x, int y) {
  return &workspace.pixel_block.bytes[(portrait_height - 1 - y) * portrait_width + x];
}

// libpng's input: the file's bytes as load_bitmap_bytes brought them in (the
// whole of any portrait PNG), then the file itself for a longer one.
void read_png_bytes(png_structp png, png_bytep data, std::size_t count) {
  std::int64_t& position = workspace.bitmap_file.png.read_position;
  if (!read_bitmap_bytes(position, data, count)) png_error(png, "the file ends too soon");
  position += static_cast<std::int64_t>(count);
}

// The steps libpng runs, with its errors caught (png_codec.h). Everything
// up to the first image data: the header, PLTE, tRNS and what else precedes it.
void read_info() {
  png_structp png = png_codec();
  workspace.bitmap_file.png.read_position = signature_size;
  png_set_read_fn(png, nullptr, read_png_bytes);
  png_set_sig_bytes(png, signature_size);
  png_set_crc_action(png, PNG_CRC_DEFAULT, PNG_CRC_ERROR_QUIT);  // a damaged ancillary chunk is refused too
  // What libpng calls a benign error (too much image data, a tRNS longer
  // than the palette, a chunk out of place) is damage, refused as its errors are.
  png_set_benign_errors(png, 0);
  png_read_info(png, png_codec_info());
}

// A palette image keeps its indices, one byte a pixel whatever their depth;
// any other image becomes 16-bit RGBA, the tRNS colour key as alpha.
void set_palette_transforms() { png_set_packing(png_codec()); }

void set_colour_transforms() {
  png_structp png = png_codec();
  png_set_expand(png);
  png_set_expand_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFFFF, PNG_FILLER_AFTER);
}

// The whole image, deinterlaced, rows top first, then the chunks after it to
// IEND, so that a file cut short or damaged there is refused too.
void read_image() {
  png_structp png = png_codec();
  png_infop info = png_codec_info();
  (void)png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const std::size_t row_bytes = png_get_rowbytes(png, info);
  if (row_bytes * portrait_height > sizeof workspace.bitmap_file.png_pixels) png_error(png, "unexpected row size");
  png_bytep rows[portrait_height];
  for (int y = 0; y < portrait_height; ++y) rows[y] = workspace.bitmap_file.png_pixels + row_bytes * static_cast<std::size_t>(y);
  png_read_image(png, rows);
  png_read_end(png, nullptr);
}

// A palette image: PLTE is the colour table, the indices are the pixels.
bool take_palette_image(const char* path) {
  png_structp png = png_codec();
  png_infop info = png_codec_info();
  png_colorp palette = nullptr;
  int entries = 0;
  if (png_get_PLTE(png, info, &palette, &entries) == 0) entries = 0;
  FileColourTable& colours = workspace.file_colours;
  std::memset(colours.bytes, 0, sizeof colours.bytes);
  colours.entries = static_cast<std::uint32_t>(entries);
  colours.by_colour = false;
  for (int i = 0; i < entries; ++i) {
    std::uint8_t* bgr = &colours.bytes[4 * i];
    bgr[0] = palette[i].blue, bgr[1] = palette[i].green, bgr[2] = palette[i].red;
  }
  for (int y = 0; y < portrait_height; ++y) {
    std::memcpy(pixel_at(0, y), &workspace.bitmap_file.png_pixels[y * portrait_width], portrait_width);
  }
  // PNG's own rule: every index lies in PLTE. libpng leaves the check to us.
  const std::uint8_t highest = highest_pixel();
  if (highest >= entries) {
    char why[96];
    std::snprintf(why, sizeof why, "a pixel uses palette index %u, and its palette has %d entries",
                  static_cast<unsigned>(highest), entries);
    return damaged_because(path, why);
  }
  png_bytep alpha = nullptr;
  int alpha_entries = 0;
  if (png_get_tRNS(png, info, &alpha, &alpha_entries, nullptr) != 0 && alpha != nullptr) {
    for (const std::uint8_t pixel : workspace.pixel_block.bytes) {
      if (pixel < alpha_entries && alpha[pixel] != 255) return transparent(path);
    }
  }
  return true;
}

// A 16-bit sample as an 8-bit one, rounded down as the SNES colour is then
// (exact for samples widened from 8 bits or fewer, and what ImageMagick shows).
std::uint8_t to_8_bits(const std::uint8_t* big_endian) {
  return static_cast<std::uint8_t>((big_endian[0] << 8 | big_endian[1]) / 257);
}

const std::uint8_t* rgba_at(int x, int y) { return &workspace.bitmap_file.png_pixels[8 * (y * portrait_width + x)]; }

std::uint16_t word_at(int x, int y) {
  const std::uint8_t* rgba = rgba_at(x, y);
  const std::uint8_t entry[4] = {to_8_bits(rgba + 4), to_8_bits(rgba + 2), to_8_bits(rgba), 0};
  return bmp_entry_to_snes_color(entry);
}

// The refusal of a picture with more than 32 game colours, with their count.
bool too_many_colours(const char* path) {
  clear_colour_set();
  int count = 0;
  for (int y = 0; y < portrait_height; ++y) {
    for (int x = 0; x < portrait_width; ++x) count += add_to_colour_set(word_at(x, y)) ? 1 : 0;
  }
  return refuse_too_many_colours(path, count);
}

// Any other image, by colour: each new SNES colour gets the next entry, in the
// order of first appearance from the top row, left to right.
bool take_colour_image(const char* path) {
  FileColourTable& colours = workspace.file_colours;
  std::memset(colours.bytes, 0, sizeof colours.bytes);
  colours.entries = 0;
  colours.by_colour = true;
  std::uint16_t words[palette_colour_count] = {};
  for (int y = 0; y < portrait_height; ++y) {
    for (int x = 0; x < portrait_width; ++x) {
      const std::uint8_t* rgba = rgba_at(x, y);
      if (rgba[6] != 0xFF || rgba[7] != 0xFF) return transparent(path);
      const std::uint16_t word = word_at(x, y);
      std::uint32_t index = 0;
      while (index < colours.entries && words[index] != word) ++index;
      if (index == colours.entries) {
        if (index == palette_colour_count) return too_many_colours(path);
        words[index] = word;
        std::uint8_t* entry = &colours.bytes[4 * index];
        entry[0] = to_8_bits(rgba + 4), entry[1] = to_8_bits(rgba + 2), entry[2] = to_8_bits(rgba);
        ++colours.entries;
      }
      *pixel_at(x, y) = static_cast<std::uint8_t>(index);
    }
  }
  return true;
}

// A fit's picture: 8-bit RGBA whatever the file's type and depth (16-bit
// samples rounded), its rows as they come, an interlaced image's pass by pass.
// A palette image keeps its indices, one byte a pixel, turned to RGBA here
// through PLTE and tRNS (in FileColourTable), so that an index past PLTE is
// refused, as the insert's reader refuses it.
void set_picture_transforms() {
  png_structp png = png_codec();
  png_infop info = png_codec_info();
  FileColourTable& colours = workspace.file_colours;
  colours.entries = 0;
  if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE) {
    png_colorp palette = nullptr;
    int entries = 0;
    if (png_get_PLTE(png, info, &palette, &entries) == 0) entries = 0;
    png_bytep alpha = nullptr;
    int alpha_entries = 0;
    if (png_get_tRNS(png, info, &alpha, &alpha_entries, nullptr) == 0 || alpha == nullptr) alpha_entries = 0;
    colours.entries = static_cast<std::uint32_t>(entries);
    for (int i = 0; i < entries; ++i) {
      std::uint8_t* rgba = &colours.bytes[4 * i];
      rgba[0] = palette[i].red, rgba[1] = palette[i].green, rgba[2] = palette[i].blue;
      rgba[3] = i < alpha_entries ? alpha[i] : 255;
    }
    png_set_packing(png);
    png_read_update_info(png, info);
    return;
  }
  png_set_expand(png);
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_read_update_info(png, png_codec_info());
  if (png_get_rowbytes(png, png_codec_info()) > sizeof workspace.fit_scale.row) png_error(png, "unexpected row size");
}

// A row of count palette indices as RGBA, in place from its end.
void palette_row_to_rgba(png_structp png, std::uint8_t* row, int count) {
  const FileColourTable& colours = workspace.file_colours;
  for (int x = count - 1; x >= 0; --x) {
    const std::uint8_t index = row[x];
    if (index >= colours.entries) {
      char why[96];
      std::snprintf(why, sizeof why, "a pixel uses palette index %u, and its palette has %u entries",
                    static_cast<unsigned>(index), static_cast<unsigned>(colours.entries));
      png_error(png, why);
    }
    std::memcpy(row + 4 * x, &colours.bytes[4 * index], 4);
  }
}

void read_picture_row(png_structp png, std::uint8_t* row, int count) {
  png_read_row(png, row, nullptr);
  if (png_get_color_type(png, png_codec_info()) == PNG_COLOR_TYPE_PALETTE) palette_row_to_rgba(png, row, count);
}

void read_picture_rows() {
  png_structp png = png_codec();
  png_infop info = png_codec_info();
  const auto width = static_cast<int>(png_get_image_width(png, info));
  const auto height = static_cast<int>(png_get_image_height(png, info));
  std::uint8_t* row = workspace.fit_scale.row;
  if (png_get_interlace_type(png, info) != PNG_INTERLACE_ADAM7) {
    for (int y = 0; y < height; ++y) {
      read_picture_row(png, row, width);
      add_fit_row(row, 4, y, 0, 1, width);
    }
  } else {
    for (int pass = 0; pass < 7; ++pass) {
      const auto columns = static_cast<int>(PNG_PASS_COLS(width, pass));
      const auto rows = static_cast<int>(PNG_PASS_ROWS(height, pass));
      if (columns == 0 || rows == 0) continue;  // libpng passes over an empty pass
      for (int r = 0; r < rows; ++r) {
        read_picture_row(png, row, columns);
        add_fit_row(row, 4, static_cast<int>(PNG_PASS_START_ROW(pass)) + (r << PNG_PASS_ROW_SHIFT(pass)),
                    static_cast<int>(PNG_PASS_START_COL(pass)), 1 << PNG_PASS_COL_SHIFT(pass), columns);
      }
    }
  }
  png_read_end(png, nullptr);
}

}  // namespace

bool read_picture_png(const char* path) {
  if (!start_png_reader()) fail(ex_dataerr, "ERROR: %s cannot be read: out of memory\n", path);
  if (!png_step(read_info)) (void)damaged(path);
  png_uint_32 width = 0, height = 0;
  int depth = 0, colour_type = 0;
  png_get_IHDR(png_codec(), png_codec_info(), &width, &height, &depth, &colour_type, nullptr, nullptr, nullptr);
  bound_picture_pixels(path, width, height);
  start_fit_picture(path, width > 0x7FFFFFFF ? 0 : static_cast<int>(width), height > 0x7FFFFFFF ? 0 : static_cast<int>(height), 1);
  if (!png_step(set_picture_transforms) || !png_step(read_picture_rows)) (void)damaged(path);
  end_png_codec();
  return colour_type == PNG_COLOR_TYPE_PALETTE;
}

bool read_portrait_png(const char* path) {
  if (!open_bitmap_file(path)) return refuse_bitmap(ex_noinput, "ERROR: Cannot open bitmap image file %s\n", path);
  // The signature first, so that any other file, however short, is told apart
  // from a damaged PNG.
  load_bitmap_bytes();
  png_byte signature[signature_size] = {};
  if (!read_bitmap_bytes(0, signature, signature_size) || png_sig_cmp(signature, 0, signature_size) != 0) {
    return not_a_png(path);
  }
  if (!start_png_reader()) return refuse_bitmap(ex_dataerr, "ERROR: %s cannot be read: out of memory\n", path);
  if (!png_step(read_info)) return damaged(path);

  // The size before anything of the image is decoded or allocated.
  png_uint_32 width = 0, height = 0;
  int depth = 0, colour_type = 0;
  png_get_IHDR(png_codec(), png_codec_info(), &width, &height, &depth, &colour_type, nullptr, nullptr, nullptr);
  if (width != static_cast<png_uint_32>(portrait_width) || height != static_cast<png_uint_32>(portrait_height)) {
    char message[128];
    std::snprintf(message, sizeof message, "ERROR: %%s is %lu x %lu pixels; portraits are 48 x 56\n",
                  static_cast<unsigned long>(width), static_cast<unsigned long>(height));
    return refuse_bitmap(ex_dataerr, message, path);
  }
  const bool palette = colour_type == PNG_COLOR_TYPE_PALETTE;
  if (!png_step(palette ? set_palette_transforms : set_colour_transforms) || !png_step(read_image)) return damaged(path);
  if (!(palette ? take_palette_image(path) : take_colour_image(path))) return false;
  end_png_codec();
  (void)close_bitmap_file();  // only read from
  return map_portrait_colours(path);
}
