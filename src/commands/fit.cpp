#include "commands/fit.h"

#include <cstring>

#include "bitmap/bitmap_file.h"
#include "bitmap/bitmap_reader.h"
#include "bitmap/picture_reader.h"
#include "bitmap/png_reader.h"
#include "bitmap/portrait_file.h"
#include "cli/program_lines.h"
#include "cli/report.h"
#include "commands/backup_name.h"
#include "commands/portrait_compare.h"
#include "commands/portrait_files.h"
#include "fit/fit_colours.h"
#include "fit/fit_scale.h"
#include "gfx/colour_set.h"
#include "gfx/palette.h"
#include "workspace/workspace.h"

namespace {

// A picture the insert takes as it is: 48 x 56, uncropped, every pixel
// opaque, at most 32 game colours, and indexed: its entries are the user's
// own layout, entry 0 the backdrop. Any other opaque picture is fitted, so
// that none of its pixels goes to entry 0, where the game draws nothing.
bool taken_as_it_is(bool indexed) {
  const FitScale& s = workspace.fit_scale;
  const FitRequest& r = workspace.fit_request;
  if (r.crop_given || r.clear_given || s.translucent || s.width != portrait_width || s.height != portrait_height) {
    return false;
  }
  clear_colour_set();
  int colours = 0;
  for (const std::uint16_t word : workspace.fit_cells.word) colours += add_to_colour_set(word) ? 1 : 0;
  return indexed && colours <= palette_colour_count;
}

// The fit's palette and cells as the BmpPalette and the PixelBlock (bottom
// row first): entry 0 black for the see-through cells, entries 1 on drawn.
void lay_out_portrait() {
  const FitPalette& p = workspace.fit_palette;
  const FitCells& cells = workspace.fit_cells;
  std::memset(workspace.bmp_palette.bytes, 0, sizeof workspace.bmp_palette.bytes);
  for (int k = 0; k < p.entries; ++k) snes_color_to_bmp_entry(p.word[k], &workspace.bmp_palette.bytes[4 * (k + 1)]);
  for (int y = 0; y < portrait_height; ++y) {
    for (int x = 0; x < portrait_width; ++x) {
      const int i = y * portrait_width + x;
      workspace.pixel_block.bytes[(portrait_height - 1 - y) * portrait_width + x] =
          cells.drawn[i] ? static_cast<std::uint8_t>(p.entry_of[i] + 1) : 0;
    }
  }
}

int entry_0_pixels() {
  int count = 0;
  for (const std::uint8_t pixel : workspace.pixel_block.bytes) count += pixel == 0 ? 1 : 0;
  return count;
}

int colours_used() {
  bool used[palette_colour_count] = {};
  for (const std::uint8_t pixel : workspace.pixel_block.bytes) used[pixel] = true;
  clear_colour_set();
  int count = 0;
  for (int k = 0; k < palette_colour_count; ++k) {
    if (used[k] && add_to_colour_set(bmp_entry_to_snes_color(&workspace.bmp_palette.bytes[4 * k]))) ++count;
  }
  return count;
}

// The portrait file written at name. A file already there that does not hold
// the very bytes written now (an edit, an earlier fit, another picture) is
// kept under a backup name first: a fit never destroys the user's work.
void write_fitted_file(const char* name) {
  put_portrait_file_together();
  if (!create_bitmap_file(name)) fail(ex_cantcreat, "\nERROR: Cannot create bitmap image file %s for saving\n", name);
  if (workspace.bitmap_file.replaced_size >= 0 && !bitmap_file_holds_its_bytes()) {
    release_bitmap_file();  // nothing written to it
    keep_under_backup_name(name, "it is not the portrait fitted now", "it holds another portrait", "");
    put_portrait_file_together();
    if (!create_bitmap_file(name)) fail(ex_cantcreat, "\nERROR: Cannot create bitmap image file %s for saving\n", name);
  }
  if (!close_bitmap_file()) fail_portrait_write(name);
}

// How the box was chosen, when the tool chose it: the face (the largest of
// several), or why not.
void print_framing() {
  const FitScale& s = workspace.fit_scale;
  if (s.framing == framed_on_face) {
    if (s.faces > 1) console_print("the largest of %d faces found at ", s.faces);
    else console_print("the face found at ");
    console_print("%d,%d,%d,%d, ", s.face_x, s.face_y, s.face_width, s.face_height);
  } else if (s.framing == framed_on_opaque) {
    console_print("no face found: framed on its opaque pixels, ");
  } else if (s.faces_looked_for) {
    console_print("no face found: the middle of the picture, ");
  }
}

// A /crop box more than 2 % wider or narrower than the portrait's 48:56 is
// stretched to fill the portrait: said, with the width of that shape.
void warn_of_stretched_box() {
  const FitScale& s = workspace.fit_scale;
  if (!workspace.fit_request.crop_given) return;
  const std::int64_t wide = static_cast<std::int64_t>(s.crop_width) * portrait_height;
  const std::int64_t shaped = static_cast<std::int64_t>(s.crop_height) * portrait_width;
  if (50 * (wide > shaped ? wide - shaped : shaped - wide) <= shaped) return;
  const std::int64_t width = (2 * shaped + portrait_height) / (2 * portrait_height);
  console_print("WARNING: the crop box %d,%d,%d,%d is not of the portrait's shape, 6 wide for 7 tall: the picture is "
                "stretched to fill it (a box %d tall is %lld wide)\n",
                s.crop_x, s.crop_y, s.crop_width, s.crop_height, s.crop_height, static_cast<long long>(width));
}

}  // namespace

void fit_picture(const char* picture_path, int slot) {
  workspace.fitting = true;
  bool indexed = false;
  const PictureKind kind = read_picture(picture_path, indexed);
  finish_fit_scale();
  warn_of_stretched_box();
  const bool as_it_is = kind != picture_jpeg && taken_as_it_is(indexed);
  if (as_it_is) {
    // Read again as the insert reads it: the same colours and pixels.
    if (kind == picture_png) (void)read_portrait_png(picture_path);
    else (void)read_portrait_bitmap(picture_path);
  } else {
    if (workspace.fit_request.clear_given) clear_fit_background(picture_path);
    choose_fit_colours();
    lay_out_portrait();
  }
  const int see_through = as_it_is ? entry_0_pixels() : fit_cell_count - workspace.fit_cells.drawn_count;
  const int colours = as_it_is ? colours_used() : workspace.fit_palette.entries;

  platform_make_directory(portrait_directory);
  const char* name = portrait_file_name(slot);
  write_fitted_file(name);

  const FitScale& s = workspace.fit_scale;
  console_print("Fitted %s (%d x %d pixels%s, ", picture_path, s.width, s.height,
                s.orientation != 1 ? ", turned upright" : "");
  print_framing();
  console_print("crop %d,%d,%d,%d) into %s: %d colour%s, ", s.crop_x, s.crop_y, s.crop_width, s.crop_height, name,
                colours, colours == 1 ? "" : "s");
  if (as_it_is) {
    if (see_through > 0) {
      console_print("taken as it is, as /insert takes it: its %d pixel%s at entry 0 %s not drawn\n", see_through,
                    see_through == 1 ? "" : "s", see_through == 1 ? "is" : "are");
    } else {
      console_print("taken as it is, as /insert takes it: no pixel at entry 0, every pixel drawn\n");
    }
  } else if (see_through > 0) {
    console_print("%d see-through pixel%s\n", see_through, see_through == 1 ? "" : "s");
  } else {
    console_print("no see-through pixels: for the game's backdrop to show, give the picture a transparent "
                  "background or /clear X,Y\n");
  }
  (void)note_other_format_file(slot, name, "");
  if (program_lines_on()) {
    static const char* const framings[] = {"crop", "face", "opaque", "middle"};
    program_line_fitted({s.width, s.height, s.orientation, {s.crop_x, s.crop_y, s.crop_width, s.crop_height}, name,
                         colours, see_through, as_it_is, framings[s.framing], s.faces,
                         {s.face_x, s.face_y, s.face_width, s.face_height}});
  }
  close_open_files();
}
