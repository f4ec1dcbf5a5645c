#include "gfx/palette.h"

#include "workspace/little_endian.h"
#include "workspace/workspace.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

// Eight colour words at a time where SSE2 is there: blue and green as the
// low and high byte of one 16-bit field, red alone in the next.
void snes_palette_to_bmp() {
#if defined(__SSE2__) || defined(_M_X64)
  for (int i = 0; i < palette_colour_count; i += 8) {
    const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&workspace.snes_palette.bytes[2 * i]));
    const __m128i blue_green = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(words, 7), _mm_set1_epi16(0x00F8)),
                                            _mm_and_si128(_mm_slli_epi16(words, 6), _mm_set1_epi16(static_cast<short>(0xF800))));
    const __m128i red = _mm_and_si128(_mm_slli_epi16(words, 3), _mm_set1_epi16(0x00F8));
    auto* entries = reinterpret_cast<__m128i*>(&workspace.bmp_palette.bytes[4 * i]);
    _mm_storeu_si128(entries, _mm_unpacklo_epi16(blue_green, red));
    _mm_storeu_si128(entries + 1, _mm_unpackhi_epi16(blue_green, red));
  }
#else
  for (int i = 0; i < palette_colour_count; ++i) {
    std::uint8_t* entry = &workspace.bmp_palette.bytes[4 * i];
    snes_color_to_bmp_entry(load_le16(&workspace.snes_palette.bytes[2 * i]), entry);
    entry[3] = 0;
  }
#endif
}

void bmp_palette_to_snes() {
  for (int i = 0; i < palette_colour_count; ++i) {
    store_le16(&workspace.snes_palette.bytes[2 * i], bmp_entry_to_snes_color(&workspace.bmp_palette.bytes[4 * i]));
  }
}
