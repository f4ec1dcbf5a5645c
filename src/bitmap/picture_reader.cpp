/*
 * Opens a picture, chooses its decoder by the leading bytes rather than the file's name, and
 * closes it once that decoder returns.
 */
#include "bitmap/picture_reader.h"

#include "bitmap/bitmap_file.h"
#include "bitmap/bitmap_reader.h"
#include "bitmap/jpeg_reader.h"
#include "bitmap/png_reader.h"
#include "cli/report.h"
#include "workspace/workspace.h"

PictureKind read_picture(const char* path, bool& indexed) {
  if (!open_bitmap_file(path)) fail(ex_noinput, "ERROR: Cannot open picture file %s\n", path);
  load_bitmap_bytes();
  std::uint8_t start[8] = {};
  (void)read_bitmap_bytes(0, start, sizeof start);  // a shorter file is told by what it lacks
  static constexpr std::uint8_t png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  PictureKind kind;
  // The loaded length is tested along with the bytes: a 5-byte file starting FF D8 FF cannot be a
  // PNG, but still goes to the JPEG reader, which asks for three.
  bool is_png = workspace.bitmap_file.loaded >= 8;
  for (int i = 0; i < 8; ++i) is_png = is_png && start[i] == png_signature[i];
  if (is_png) {
    kind = picture_png;
    indexed = read_picture_png(path);
  } else if (workspace.bitmap_file.loaded >= 3 && start[0] == 0xFF && start[1] == 0xD8 && start[2] == 0xFF) {
    kind = picture_jpeg;
    // The JPEG reader returns nothing, so the caller's flag is cleared here, whatever it held.
    indexed = false;
    read_picture_jpeg(path);
  } else if (workspace.bitmap_file.loaded >= 2 && start[0] == 'B' && start[1] == 'M') {
    kind = picture_bmp;
    indexed = read_picture_bitmap(path);
  } else {
    fail(ex_dataerr, "ERROR: %s is not a picture this tool reads: a PNG, a JPEG or a BMP\n", path);
  }
  (void)close_bitmap_file();  // only read from
  return kind;
}
