#include "bitmap/bitmap_file.h"

#include <cstdio>
#include <cstring>

#include "bitmap/png_codec.h"
#include "rom/rom_image.h"
#include "workspace/workspace.h"

static bool opened(std::FILE* file) {
  BitmapFile& bitmap = workspace.bitmap_file;
  bitmap.file = file;
  bitmap.is_open = file != nullptr ? 1 : 0;
  return file != nullptr;
}

bool open_bitmap_file(const char* path) { return opened(platform_open_regular_file(path)); }

bool create_bitmap_file(const char* path) {
  if (rom_is_at(path)) return false;
  return opened(std::fopen(path, "wb+"));
}

void load_bitmap_bytes() {
  BitmapFile& bitmap = workspace.bitmap_file;
  bitmap.loaded = std::fread(bitmap.bytes, 1, sizeof bitmap.bytes, bitmap.file);
  bitmap.whole = bitmap.loaded < sizeof bitmap.bytes;
}

bool read_bitmap_bytes(std::int64_t offset, std::uint8_t* buffer, std::size_t count) {
  const BitmapFile& bitmap = workspace.bitmap_file;
  const auto loaded = static_cast<std::int64_t>(bitmap.loaded);
  const auto end = offset + static_cast<std::int64_t>(count);
  if (end <= loaded) {
    std::memcpy(buffer, bitmap.bytes + offset, count);
    return true;
  }
  if (bitmap.whole) return false;
  return platform_seek(bitmap.file, offset) && std::fread(buffer, 1, count, bitmap.file) == count;
}

void release_bitmap_file() {
  end_png_codec();
  BitmapFile& bitmap = workspace.bitmap_file;
  if (!bitmap.is_open) return;
  std::fclose(bitmap.file);
  bitmap.is_open = 0;
}

bool close_bitmap_file() {
  BitmapFile& bitmap = workspace.bitmap_file;
  const bool written = std::ferror(bitmap.file) == 0;  // a failed write whose bytes the stream dropped
  const bool closed = std::fclose(bitmap.file) == 0;
  bitmap.is_open = 0;
  return written && closed;
}
