#include "gfx/tile_codec_avx2.h"

#include "gfx/tile_walk.h"

#if (defined(__x86_64__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__)) && \
    !defined(TVN_PORTABLE_CODEC)
#define TVN_TILE_CODEC_AVX2 1
#include <immintrin.h>
// (The C library's header is C that GCC also takes as C++; Clang does not.)
#if defined(__GLIBC__) && !defined(__clang__) && __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#define TVN_ASK_THE_C_LIBRARY 1
#else
#define TVN_ASK_THE_C_LIBRARY 0
#endif

#include <cstring>
#else
#define TVN_TILE_CODEC_AVX2 0
#endif

#if TVN_TILE_CODEC_AVX2

#define TVN_AVX2 __attribute__((target("avx2")))

namespace {

using tile_walk::next_row;

// A register holds four pixel rows of a tile, 8 bytes each: rows 4g and
// 4g + 1 in its low 128-bit lane, 4g + 2 and 4g + 3 in its high one.

// Which tile byte lands on each pixel byte when the tile's bytes 0-15
// (planes 0 and 1, or from byte 16 planes 2 and 3) or plane 4's 8 bytes
// (twice) fill each lane: shuffle_controls.bytes[g][k] for plane k, rows 4g to
// 4g + 3.
struct alignas(32) ShuffleControls {
  std::int8_t bytes[2][tile_walk::plane_count][32];
};
constexpr ShuffleControls shuffle_controls = [] {
  ShuffleControls controls{};
  for (int g = 0; g < 2; ++g) {
    for (int k = 0; k < tile_walk::plane_count; ++k) {
      for (int i = 0; i < 32; ++i) {
        const int row = 4 * g + 2 * (i / 16) + (i % 16) / 8;
        controls.bytes[g][k][i] = static_cast<std::int8_t>(k < 4 ? 2 * row + k % 2 : row);
      }
    }
  }
  return controls;
}();

TVN_AVX2 inline __m256i shuffle_control(int g, int k) {
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(shuffle_controls.bytes[g][k]));
}

// Plane k of four rows spread over their pixels as bit k.
TVN_AVX2 inline __m256i spread_plane(__m256i source, int g, int k) {
  const __m256i columns = _mm256_set1_epi64x(0x0102040810204080);  // byte c of a row: column c's bit in a plane byte
  const __m256i bytes = _mm256_shuffle_epi8(source, shuffle_control(g, k));
  const __m256i set = _mm256_cmpeq_epi8(_mm256_and_si256(bytes, columns), columns);
  return _mm256_and_si256(set, _mm256_set1_epi8(static_cast<char>(1 << k)));
}

TVN_AVX2 inline void store_rows(__m256i rows, std::uint8_t* row) {
  const __m128i upper = _mm256_castsi256_si128(rows);
  const __m128i lower = _mm256_extracti128_si256(rows, 1);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(row), upper);
  _mm_storeh_pd(reinterpret_cast<double*>(row + next_row), _mm_castsi128_pd(upper));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(row + 2 * next_row), lower);
  _mm_storeh_pd(reinterpret_cast<double*>(row + 3 * next_row), _mm_castsi128_pd(lower));
}

TVN_AVX2 inline __m128i load_row(const std::uint8_t* row) {
  return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row));
}

// Four rows, each with its pixels in reverse order, so that the mask of the
// bytes' top bits gives each row's plane byte with column 0 in bit 7.
TVN_AVX2 inline __m256i load_reversed_rows(const std::uint8_t* row, __m256i reverse) {
  const __m128i upper = _mm_unpacklo_epi64(load_row(row), load_row(row + next_row));
  const __m128i lower = _mm_unpacklo_epi64(load_row(row + 2 * next_row), load_row(row + 3 * next_row));
  return _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(upper), lower, 1), reverse);
}

// Bit k of each pixel shifted to the top of its byte (a 16-bit shift: what
// crosses from the byte below stays under the top bit), then the 32 top bits:
// plane k's bytes of the four rows, the first row in the lowest byte.
TVN_AVX2 inline std::uint64_t plane_bytes(__m256i rows, int k) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_sll_epi16(rows, _mm_cvtsi32_si128(7 - k))));
}

}  // namespace

// The C library of a GNU system has asked the processor (and the system, for
// the vector registers' state) at start-up; elsewhere the compiler's run-time
// asks. Each question is a cpuid instruction, which a virtual machine traps.
bool tile_codec_avx2_runs() {
#if TVN_ASK_THE_C_LIBRARY
  return CPU_FEATURE_ACTIVE(AVX2);
#else
  return __builtin_cpu_supports("avx2");
#endif
}

TVN_AVX2 void decode_tiles_avx2(const std::uint8_t* tiles, std::uint8_t* pixels) {
  tile_walk::for_each_tile(tiles, pixels, [](const std::uint8_t* tile, std::uint8_t* row) TVN_AVX2 {
    const __m256i planes_01 = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(tile)));
    const __m256i planes_23 = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(tile + 16)));
    std::uint64_t plane_4_bytes;
    std::memcpy(&plane_4_bytes, tile + 32, 8);
    const __m256i plane_4 = _mm256_set1_epi64x(static_cast<long long>(plane_4_bytes));
    for (int g = 0; g < 2; ++g, row += 4 * next_row) {
      const __m256i rows = _mm256_or_si256(
          _mm256_or_si256(_mm256_or_si256(spread_plane(planes_01, g, 0),
                                          spread_plane(planes_01, g, 1)),
                          _mm256_or_si256(spread_plane(planes_23, g, 2),
                                          spread_plane(planes_23, g, 3))),
          spread_plane(plane_4, g, 4));
      store_rows(rows, row);
    }
  });
}

TVN_AVX2 void encode_tiles_avx2(const std::uint8_t* pixels, std::uint8_t* tiles) {
  const __m256i reverse = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8,  //
                                           7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
  tile_walk::for_each_tile(tiles, pixels, [reverse](std::uint8_t* tile, const std::uint8_t* row) TVN_AVX2 {
    const __m256i upper = load_reversed_rows(row, reverse);
    const __m256i lower = load_reversed_rows(row + 4 * next_row, reverse);
    // Plane k's 8 bytes, row 0 first.
    std::uint64_t plane[tile_walk::plane_count];
    for (int k = 0; k < tile_walk::plane_count; ++k) plane[k] = plane_bytes(upper, k) | plane_bytes(lower, k) << 32;
    // Planes 0 and 1, then 2 and 3, byte by byte in turn; then plane 4.
    for (int pair = 0; pair < 2; ++pair) {
      const __m128i even = _mm_cvtsi64_si128(static_cast<long long>(plane[2 * pair]));
      const __m128i odd = _mm_cvtsi64_si128(static_cast<long long>(plane[2 * pair + 1]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(tile + 16 * pair), _mm_unpacklo_epi8(even, odd));
    }
    std::memcpy(tile + 32, &plane[4], 8);
  });
}

#else

bool tile_codec_avx2_runs() { return false; }
void decode_tiles_avx2(const std::uint8_t*, std::uint8_t*) {}
void encode_tiles_avx2(const std::uint8_t*, std::uint8_t*) {}

#endif
