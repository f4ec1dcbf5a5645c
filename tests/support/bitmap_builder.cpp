#include "bitmap_builder.h"

#include <cstring>

namespace romkit {

static void put(Bytes& b, std::size_t at, std::uint32_t value, int bytes) {
  if (b.size() < at + static_cast<std::size_t>(bytes)) b.resize(at + static_cast<std::size_t>(bytes), 0);
  for (int i = 0; i < bytes; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

Bytes build_bitmap(const BitmapSpec& spec) {
  const std::size_t info = spec.info_header_size >= 40 && spec.info_header_size < 4096 ? spec.info_header_size : 40;
  Bytes b(14 + info, 0);
  const std::size_t table_at = 14 + info;
  const std::size_t pixels_at = spec.pixel_offset >= 0 ? static_cast<std::size_t>(spec.pixel_offset)
                                                        : table_at + spec.colour_table.size();
  put(b, 0, spec.signature, 2);
  put(b, 2, spec.file_size, 4);
  put(b, 10, static_cast<std::uint32_t>(pixels_at), 4);
  put(b, 14, spec.info_header_size, 4);
  put(b, 18, static_cast<std::uint32_t>(spec.width), 4);
  put(b, 22, static_cast<std::uint32_t>(spec.height), 4);
  put(b, 26, spec.planes, 2);
  put(b, 28, spec.bits_per_pixel, 2);
  put(b, 30, spec.compression, 4);
  put(b, 34, spec.image_size, 4);
  put(b, 46, spec.colours_used, 4);
  put(b, 50, spec.colours_important, 4);
  b.insert(b.end(), spec.colour_table.begin(), spec.colour_table.end());
  if (b.size() < pixels_at + spec.pixels.size()) b.resize(pixels_at + spec.pixels.size(), 0);
  if (!spec.pixels.empty()) std::memcpy(&b[pixels_at], spec.pixels.data(), spec.pixels.size());
  return b;
}

Bytes colour_table(int count, std::uint32_t seed) {
  Bytes table = random_bytes(4 * static_cast<std::size_t>(count), seed);
  for (std::size_t i = 3; i < table.size(); i += 4) table[i] = 0;
  return table;
}

}  // namespace romkit
