// Builds portrait bitmaps field by field, for the reader's checks and for
// bitmaps as other editors lay them out.
#pragma once

#include <cstdint>
#include <vector>

#include "rom_builder.h"

namespace romkit {

struct BitmapFields {
  std::uint16_t signature = 0x4D42;
  std::uint32_t file_size = 2870;
  std::uint32_t info_header_size = 40;
  std::int32_t width = 48;
  std::int32_t height = 56;
  std::uint16_t planes = 1;
  std::uint16_t bits_per_pixel = 8;
  std::uint32_t compression = 0;
  std::uint32_t image_size = 2688;
  std::uint32_t colours_used = 32;
  std::uint32_t colours_important = 32;
  std::vector<std::uint8_t> colour_table;  // written right after the information header
  std::int64_t pixel_offset = -1;          // -1: right after the colour table
  Bytes pixels;                            // bottom row first; written at the pixel offset
};

// The file: 14-byte file header, the information header (zero-padded past
// its first 40 bytes), the colour table, then the pixels at the pixel offset.
Bytes build_bitmap(const BitmapFields& fields);

// A colour table of count entries; entry i is (blue, green, red, 0) of
// colour(i).
Bytes colour_table(int count, std::uint32_t seed);

// 2,688 pseudo-random pixel values below 32, as a 32-colour portrait has them.
Bytes random_pixels(std::uint32_t seed);

// A colour table of count entries (up to 256) whose colours all differ on the
// SNES's 5-bit grid.
Bytes distinct_colour_table(int count);

// The SNES colour word of entry index of a colour table (blue, green, red,
// reserved), each component cut to 5 bits; 0 past the table's end.
std::uint16_t word_of_entry(const Bytes& table, std::size_t index);

}  // namespace romkit
