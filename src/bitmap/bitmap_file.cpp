#include "bitmap/bitmap_file.h"

#include <cstdio>

#include "workspace/workspace.h"

bool open_bitmap_file(const char* path, const char* mode) {
  BitmapFile& bitmap = workspace.bitmap_file;
  bitmap.file = std::fopen(path, mode);
  if (bitmap.file == nullptr) return false;
  bitmap.is_open = 1;
  return true;
}

bool close_bitmap_file() {
  BitmapFile& bitmap = workspace.bitmap_file;
  const bool closed = std::fclose(bitmap.file) == 0;
  bitmap.is_open = 0;
  return closed;
}
