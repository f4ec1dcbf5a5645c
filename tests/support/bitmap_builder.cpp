/*
 * Joins header fields, colour table and pixels into one bitmap file. The size, dimension and
 * colour-count fields are stored as given and not compared with the data, so a file can contradict
 * itself. Colour tables are plain blue, green, red, zero bytes, which word_of_entry turns back
 * into SNES words.
 */
#include "bitmap_builder.h"

#include <cstring>

namespace romkit {

static void put(Bytes& b, std::size_t at, std::uint32_t value, int bytes) {
  if (b.size() < at + static_cast<std::size_t>(bytes)) b.resize(at + static_cast<std::size_t>(bytes), 0);
  for (int i = 0; i < bytes; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

Bytes build_bitmap(const BitmapFields& fields) {
  // A stated size outside 40 to 4095 is still written at byte 14, but the layout then uses 40, so
  // the fields up to byte 54 have room.
  const std::size_t info = fields.info_header_size >= 40 && fields.info_header_size < 4096 ? fields.info_header_size : 40;
  Bytes b(14 + info, 0);
  const std::size_t table_at = 14 + info;
  const std::size_t pixels_at = fields.pixel_offset >= 0 ? static_cast<std::size_t>(fields.pixel_offset)
                                                        : table_at + fields.colour_table.size();
  put(b, 0, fields.signature, 2);
  put(b, 2, fields.file_size, 4);
  put(b, 10, static_cast<std::uint32_t>(pixels_at), 4);
  put(b, 14, fields.info_header_size, 4);
  put(b, 18, static_cast<std::uint32_t>(fields.width), 4);
  put(b, 22, static_cast<std::uint32_t>(fields.height), 4);
  put(b, 26, fields.planes, 2);
  put(b, 28, fields.bits_per_pixel, 2);
  put(b, 30, fields.compression, 4);
  put(b, 34, fields.image_size, 4);
  put(b, 46, fields.colours_used, 4);
  put(b, 50, fields.colours_important, 4);
  b.insert(b.end(), fields.colour_table.begin(), fields.colour_table.end());
  // An offset past the table leaves a zero-filled gap; a smaller one makes the pixels overwrite
  // what lies there.
  if (b.size() < pixels_at + fields.pixels.size()) b.resize(pixels_at + fields.pixels.size(), 0);
  if (!fields.pixels.empty()) std::memcpy(&b[pixels_at], fields.pixels.data(), fields.pixels.size());
  return b;
}

Bytes colour_table(int count, std::uint32_t seed) {
  Bytes table = random_bytes(4 * static_cast<std::size_t>(count), seed);
  for (std::size_t i = 3; i < table.size(); i += 4) table[i] = 0;
  return table;
}

Bytes random_pixels(std::uint32_t seed) {
  Bytes pixels = random_bytes(2688, seed);
  for (auto& p : pixels) p &= 31;
  return pixels;
}

Bytes distinct_colour_table(int count) {
  Bytes table;
  for (int i = 0; i < count; ++i) {
    // Blue holds the low five bits of i, green the next three: entry 33 has blue 8 and green 0x48.
    // Entry 256 would repeat entry 0.
    table.insert(table.end(), {static_cast<std::uint8_t>((i & 31) << 3), static_cast<std::uint8_t>((i >> 5) << 3 | 0x40),
                               0x88, 0});
  }
  return table;
}

std::uint16_t word_of_entry(const Bytes& table, std::size_t index) {
  if (4 * index + 2 >= table.size()) return 0;
  return snes_colour(table[4 * index + 2] >> 3, table[4 * index + 1] >> 3, table[4 * index] >> 3);
}

}  // namespace romkit
