/*
 * Picks the PNG or the bitmap code from workspace.portrait_format, tested afresh in each call, so
 * the format must be settled before the first call and then left alone.
 */
#include "bitmap/portrait_file.h"

#include "bitmap/bitmap_reader.h"
#include "bitmap/bitmap_writer.h"
#include "bitmap/png_reader.h"
#include "bitmap/png_writer.h"
#include "workspace/workspace.h"

void write_portrait_file(const char* path) {
  if (workspace.portrait_format == portrait_png) {
    write_portrait_png(path);
  } else {
    write_portrait_bitmap(path);
  }
}

void put_portrait_file_together() {
  if (workspace.portrait_format == portrait_png) {
    encode_portrait_png();
  } else {
    lay_out_portrait_bitmap();
  }
}

bool read_portrait_file(const char* path) {
  return workspace.portrait_format == portrait_png ? read_portrait_png(path) : read_portrait_bitmap(path);
}

// Any value but portrait_png means bitmap, as in the functions above, so a file's extension
// matches its contents.
const char* portrait_file_extension() { return workspace.portrait_format == portrait_png ? ".png" : ".bmp"; }
