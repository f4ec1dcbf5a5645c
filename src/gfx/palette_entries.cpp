/*
 * Linear searches over the caller's arrays that change neither of them, so merging entries is left
 * to the caller.
 */
#include "gfx/palette_entries.h"

int lowest_free_entry(const bool taken[palette_colour_count], bool entry_0_too) {
  for (int k = 1; k < palette_colour_count; ++k) {
    if (!taken[k]) return k;
  }
  return entry_0_too && !taken[0] ? 0 : -1;
}

bool find_duplicate_entries(const bool taken[palette_colour_count], const std::uint16_t word[palette_colour_count],
                            int lowest, int& from, int& into) {
  for (int e = lowest + 1; e < palette_colour_count; ++e) {
    if (!taken[e]) continue;
    for (int k = lowest; k < e; ++k) {
      // With taken entries 2, 5 and 7 sharing a word and lowest 1, from becomes 5 and into 2.
      if (taken[k] && word[k] == word[e]) {
        from = e;
        into = k;
        return true;
      }
    }
  }
  return false;
}
