// The searches both colour mappings make over the 32 entries of the palette
// they build: which entries pixels have taken, and each entry's colour word.
#pragma once

#include <cstdint>

#include "workspace/workspace.h"

// The lowest entry no pixel has taken: 1 to 31, then 0 (which the console
// may not draw) when entry_0_too; -1 when there is none.
int lowest_free_entry(const bool taken[palette_colour_count], bool entry_0_too);

// Two taken entries of one colour, to merge and so free one: from is the
// lowest taken entry above lowest whose word a lower taken entry (lowest or
// above) holds, into the lowest such entry. False when there are none.
bool find_duplicate_entries(const bool taken[palette_colour_count], const std::uint16_t word[palette_colour_count],
                            int lowest, int& from, int& into);
