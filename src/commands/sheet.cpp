/*
 * Draws the portraits of all player slots into one PNG, which takes its final name only when
 * whole. write_contact_sheet opens the image and the staged file, then has run_png_writer run
 * write_sheet. For each row of cells load_band decodes the portraits into the workspace's
 * sheet_band, and draw_cell_row builds pixel rows from it in sheet_row. libpng hands its output to
 * put_sheet_bytes, which adds it to the staged file. The key's rows come last. The band and the
 * row buffer are reused throughout, so each must be drawn or written before the next one is
 * loaded.
 */
#include "commands/sheet.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "bitmap/png_codec.h"
#include "cli/report.h"
#include "commands/rom_portrait.h"
#include "commands/staged_file.h"
#include "rom/address_map.h"
#include "rom/address_tables.h"
#include "rom/rom_image.h"
#include "workspace/workspace.h"

namespace {

constexpr int margin = 4;
constexpr int scale = 2;
constexpr int picture_width = scale * portrait_width;    // 96
constexpr int picture_height = scale * portrait_height;  // 112
constexpr int label_top = margin + picture_height + 4;   // 120
constexpr int glyph_width = 5, glyph_height = 7;
// The gap is one font pixel, so a digit advances 6 font pixels, or 12 on the sheet; draw_cell_row
// steps by the same amount.
constexpr int label_width = scale * (2 * glyph_width + 1);  // two digits and a gap: 22
constexpr int label_left = (contact_cell_width - label_width) / 2;
static_assert(contact_cell_height == label_top + scale * glyph_height + margin);
static_assert(contact_sheet_rows * contact_sheet_columns == player_slot_count);  // every cell is a slot
// The key below the cells: a checkered square, then its words.
constexpr int key_top = contact_sheet_rows * contact_cell_height;
// At twice the size, 16 pixels show 8 x 8 portrait pixels of the checkerboard: two squares each
// way.
constexpr int swatch_left = 8, swatch_top = (contact_key_height - 16) / 2, swatch_size = 16;
constexpr int key_text_left = swatch_left + swatch_size + 8, key_text_top = (contact_key_height - scale * 7) / 2;
static_assert(contact_sheet_height == key_top + contact_key_height);

constexpr std::uint8_t background[3] = {0x30, 0x30, 0x30};
constexpr std::uint8_t label_colour[3] = {0xF0, 0xF0, 0xF0};
constexpr std::uint8_t empty_fill[3] = {0x58, 0x58, 0x58};
constexpr std::uint8_t empty_cross[3] = {0x98, 0x98, 0x98};

// Entry 0, which the console does not draw, as the page shows it: a
// checkerboard in squares of 4 of the portrait's pixels.
const std::uint8_t* checker(int x, int y) {
  static constexpr std::uint8_t light[3] = {0x9A, 0x9A, 0x9A}, dark[3] = {0x5F, 0x5F, 0x5F};
  // Pixels (0, 0) to (3, 3) are dark and (4, 0) is light; (4, 4) is dark again, as both
  // coordinates have moved on one square.
  return (((x >> 2) + (y >> 2)) & 1) != 0 ? light : dark;
}

// The key's words, in the glyphs below: a digit or letter of hex_font, or one
// of key_glyphs.
constexpr char key_words[] = "ENTRY 0: NOT DRAWN BY THE CONSOLE";
// A letter's place here is its index in key_glyphs, so both must keep the same order. A to F are
// left out because glyph_of takes them from hex_font.
constexpr char key_letters[] = "GHLNORSTWY:";
constexpr std::uint8_t key_glyphs[sizeof key_letters - 1][glyph_height] = {
    {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}, {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11},
    {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}, {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11},
    {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}, {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11},
    {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}, {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04},
    {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}, {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04},
    {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00},
};

// Hexadecimal digits, 7 rows of 5 pixels, bit 4 the leftmost.
constexpr std::uint8_t hex_font[16][glyph_height] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
    {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}, {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E},
    {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}, {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C},
    {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}, {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10},
};

void put(std::uint8_t* pixel, const std::uint8_t* colour) { std::memcpy(pixel, colour, 3); }

// The row of glyph c (a space: none), or nullptr.
const std::uint8_t* glyph_of(char c) {
  if (c >= '0' && c <= '9') return hex_font[c - '0'];
  if (c >= 'A' && c <= 'F') return hex_font[c - 'A' + 10];
  for (int k = 0; key_letters[k] != '\0'; ++k) {
    if (key_letters[k] == c) return key_glyphs[k];
  }
  return nullptr;
}

// Row y of the key into out (the sheet's whole width).
void draw_key_row(int y, std::uint8_t* out) {
  // The whole row is cleared first, since sheet_row still holds the row written before and the
  // code below sets only the pixels it draws.
  for (int x = 0; x < contact_sheet_width; ++x) put(out + 3 * x, background);
  if (y >= swatch_top && y < swatch_top + swatch_size) {
    for (int x = 0; x < swatch_size; ++x) put(out + 3 * (swatch_left + x), checker(x / scale, (y - swatch_top) / scale));
  }
  if (y < key_text_top || y >= key_text_top + scale * glyph_height) return;
  const int gy = (y - key_text_top) / scale;
  for (int k = 0; key_words[k] != '\0'; ++k) {
    const std::uint8_t* glyph = glyph_of(key_words[k]);
    if (glyph == nullptr) continue;
    for (int gx = 0; gx < glyph_width; ++gx) {
      if (((glyph[gy] >> (glyph_width - 1 - gx)) & 1) == 0) continue;
      // k counts spaces too, so a space is as wide as a letter: the 0 at k = 6 starts at 32 + 2 *
      // 36 = 104.
      const int x = key_text_left + scale * (k * (glyph_width + 1) + gx);
      for (int s = 0; s < scale; ++s) put(out + 3 * (x + s), label_colour);
    }
  }
}

// Reads and decodes the portraits of one row of cells into the band.
void load_band(int band) {
  ContactSheetBand& cells = workspace.sheet_band;
  for (int i = 0; i < contact_sheet_columns; ++i) {
    const int slot = contact_sheet_columns * band + i;
    const std::uint32_t offset = snes_to_rom_offset(workspace.portrait_table.entry[slot]);
    // Offset 0 stands for no portrait. load_rom_portrait doesn't check its read, so this range
    // test has to come before it.
    cells.present[i] = offset != 0 && rom_contains(offset, portrait_data_size);
    // The cell keeps the pixels and colours of an earlier band, so they may be used only where
    // present is set.
    if (!cells.present[i]) continue;
    load_rom_portrait(offset);
    // The next load_rom_portrait overwrites the PixelBlock and the BmpPalette, so each cell needs
    // its own copy.
    std::memcpy(cells.pixels[i].bytes, workspace.pixel_block.bytes, pixel_block_size);
    for (int c = 0; c < palette_colour_count; ++c) {
      const std::uint8_t* entry = &workspace.bmp_palette.bytes[4 * c];
      // A BMP palette entry is blue, green, red and a spare byte; the sheet's rows are red, green,
      // blue.
      const std::uint8_t rgb[3] = {entry[2], entry[1], entry[0]};
      put(cells.colours[i][c], rgb);
    }
  }
}

// Row y of cell i (its slot number is slot) into out, 3 bytes a pixel.
void draw_cell_row(int i, int slot, int y, std::uint8_t* out) {
  const ContactSheetBand& cells = workspace.sheet_band;
  for (int x = 0; x < contact_cell_width; ++x) put(out + 3 * x, background);
  if (y >= margin && y < margin + picture_height) {
    const int py = (y - margin) / scale;
    for (int x = 0; x < picture_width; ++x) {
      std::uint8_t* pixel = out + 3 * (margin + x);
      if (cells.present[i]) {
        const int px = x / scale;
        // The pixels are stored bottom row first, as in a BMP: the picture's top row (py 0) is
        // stored row 55, from index 2640.
        const int index = cells.pixels[i].bytes[(portrait_height - 1 - py) * portrait_width + px];
        // The checker takes portrait coordinates, not sheet ones, so its squares grow with the
        // picture.
        put(pixel, index == 0 ? checker(px, py) : cells.colours[i][index]);
      } else {
        // Both diagonals of the picture's box, two pixels thick.
        const int along = (y - margin) * picture_width / picture_height;
        // along is the diagonal's x on this row, scaled because the box is taller than wide:
        // halfway down, 56 * 96 / 112 = 48. Both diagonals then cover x 47 and 48, where they
        // cross.
        const bool on_cross = (x - along >= -1 && x - along <= 0) || (picture_width - 1 - x - along >= -1 &&
                                                                       picture_width - 1 - x - along <= 0);
        put(pixel, on_cross ? empty_cross : empty_fill);
      }
    }
  }
  if (y >= label_top && y < label_top + scale * glyph_height) {
    const int gy = (y - label_top) / scale;
    const int digits[2] = {(slot >> 4) & 15, slot & 15};
    for (int d = 0; d < 2; ++d) {
      for (int gx = 0; gx < glyph_width; ++gx) {
        if (((hex_font[digits[d]][gy] >> (glyph_width - 1 - gx)) & 1) == 0) continue;
        // For slot 0x2A the 2 starts at x 41 and the A at 53, ending before 63, which leaves 41
        // pixels on either side.
        const int x = label_left + scale * (d * (glyph_width + 1) + gx);
        for (int s = 0; s < scale; ++s) put(out + 3 * (x + s), label_colour);
      }
    }
  }
}

// Returns nothing to libpng about a failed write; the staged file remembers it, and
// commit_staged_file reports it.
void put_sheet_bytes(png_structp, png_bytep data, std::size_t count) { write_staged_bytes(data, count); }

void flush_sheet_bytes(png_structp) {}  // written out when the staged file is committed

// Band by band: a row of cells is decoded, then written a pixel row at a time.
void write_sheet() {
  png_structp png = png_codec();
  png_infop info = png_codec_info();
  // No pointer of its own is needed, as the callbacks reach the staged file through the workspace.
  png_set_write_fn(png, nullptr, put_sheet_bytes, flush_sheet_bytes);
  png_set_IHDR(png, info, contact_sheet_width, contact_sheet_height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int band = 0; band < contact_sheet_rows; ++band) {
    load_band(band);
    for (int y = 0; y < contact_cell_height; ++y) {
      for (int i = 0; i < contact_sheet_columns; ++i) {
        // Each cell fills only its own 312 bytes of the row, so the ten calls together set all of
        // it.
        draw_cell_row(i, contact_sheet_columns * band + i, y, &workspace.sheet_row[3 * contact_cell_width * i]);
      }
      png_write_row(png, workspace.sheet_row);
    }
  }
  // These rows complete the height given in the header; libpng needs exactly that many before
  // png_write_end.
  for (int y = 0; y < contact_key_height; ++y) {
    draw_key_row(y, workspace.sheet_row);
    png_write_row(png, workspace.sheet_row);
  }
  png_write_end(png, nullptr);
}

}  // namespace

void write_contact_sheet(const char* rom_path) {
  open_portrait_image(rom_path, rom_read_only);
  if (!open_staged_file(contact_sheet_name)) {
    fail(ex_cantcreat, "ERROR: Cannot create contact sheet %s\n", contact_sheet_name);
  }
  const bool written = run_png_writer(write_sheet);
  // The commit isn't tried when drawing failed, so a half-drawn sheet never replaces an earlier
  // one.
  if (!written || !commit_staged_file()) fail(ex_ioerr, "ERROR: Cannot write contact sheet %s\n", contact_sheet_name);
  console_print("Contact sheet of every portrait written to %s\n", contact_sheet_name);
  close_open_files();
}
