// Photos made in the tests: pictures of any size for /fit, as an editor or
// a camera leaves them, in a format the fit reads.
#pragma once

#include <cstdint>

#include "rom_builder.h"

namespace photos {

using romkit::Bytes;

inline void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A 24-bit bottom-up BMP of width x height, its colours a pattern of seed.
inline Bytes photo(int width, int height, int seed) {
  const std::size_t row = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
  Bytes b(54 + row * static_cast<std::size_t>(height), 0);
  b[0] = 'B', b[1] = 'M';
  put32(b, 2, static_cast<std::uint32_t>(b.size()));
  put32(b, 10, 54);
  put32(b, 14, 40);
  put32(b, 18, static_cast<std::uint32_t>(width));
  put32(b, 22, static_cast<std::uint32_t>(height));
  b[26] = 1, b[28] = 24;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t at = 54 + row * static_cast<std::size_t>(y) + 3 * static_cast<std::size_t>(x);
      b[at] = static_cast<std::uint8_t>(x * 4 + seed * 40);
      b[at + 1] = static_cast<std::uint8_t>(y * 3 + seed * 17);
      b[at + 2] = static_cast<std::uint8_t>((x * y + seed * 61) % 256);
    }
  }
  return b;
}

}  // namespace photos
