// Plane bytes of two pixel rows at once: the step of the encoder's portable
// and SSE2 forms (the tile walk and the bitplane layout are in tile_walk.h,
// once; the AVX2 form takes four rows at a time, tile_codec_avx2.cpp).
// load(upper, lower) takes two rows of 8 pixels, one colour index a byte,
// leftmost first. plane_bytes(rows, k) gives bit k of every pixel as the two
// rows' plane bytes, each with bit 7 - c for the pixel in column c. Bits above
// k play no part.
// On x86-64, where SSE2 is always there, a byte-mask instruction collects the
// bits; elsewhere (and with TVN_PORTABLE_CODEC defined) a multiply does. The
// unit tests hold the two to each other.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#if (defined(__SSE2__) || defined(_M_X64)) && !defined(TVN_PORTABLE_CODEC)
#include <emmintrin.h>
#define TVN_ROW_PLANES_SSE2 1
#else
#define TVN_ROW_PLANES_SSE2 0
#endif

namespace row_planes {

struct PlaneBytes {
  std::uint8_t upper, lower;
  bool operator==(const PlaneBytes&) const = default;
};

namespace portable {

struct RowPair {
  std::uint64_t upper, lower;  // byte c: the pixel in column c
};

inline std::uint64_t load_row(const std::uint8_t* pixels) {
  std::uint64_t row = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&row, pixels, 8);
  } else {
    for (int c = 7; c >= 0; --c) row = row << 8 | pixels[c];
  }
  return row;
}

inline RowPair load(const std::uint8_t* upper, const std::uint8_t* lower) { return {load_row(upper), load_row(lower)}; }

// Gathers bit 0 of each byte c into bit 7 - c. The multiplier, the sum of
// 2^(63 - 9c), moves bit 8c to bit 63 - c, and no two partial products meet,
// so the top byte holds exactly the 8 bits.
inline std::uint8_t gather(std::uint64_t row) {
  return static_cast<std::uint8_t>(((row & 0x0101010101010101u) * 0x8040201008040201u) >> 56);
}

inline PlaneBytes plane_bytes(RowPair rows, int plane) {
  return {gather(rows.upper >> plane), gather(rows.lower >> plane)};
}

}  // namespace portable

#if TVN_ROW_PLANES_SSE2
namespace sse2 {

// Both rows in one register, the upper in bytes 0-7, each row with its pixels
// in reverse order, so that the leftmost pixel's top bit lands in bit 7 of
// its row's byte of the mask.
struct RowPair {
  __m128i bytes;
};

inline RowPair load(const std::uint8_t* upper, const std::uint8_t* lower) {
  __m128i rows = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(upper)),
                                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(lower)));
  rows = _mm_shufflehi_epi16(_mm_shufflelo_epi16(rows, 0x1B), 0x1B);        // each row's four pixel pairs reversed
  return {_mm_or_si128(_mm_slli_epi16(rows, 8), _mm_srli_epi16(rows, 8))};  // and the two pixels of each pair
}

// Bit k of each pixel shifted to the top of its byte (a 16-bit shift: what
// crosses from the byte below stays under the top bit), then the 16 top bits.
inline PlaneBytes plane_bytes(RowPair rows, int plane) {
  const int mask = _mm_movemask_epi8(_mm_sll_epi16(rows.bytes, _mm_cvtsi32_si128(7 - plane)));
  return {static_cast<std::uint8_t>(mask), static_cast<std::uint8_t>(mask >> 8)};
}

}  // namespace sse2
namespace native = sse2;
#else
namespace native = portable;
#endif

}  // namespace row_planes
