// Fits a portrait's colours into the game's 32-entry palette: the one step
// between a file's colour table and pixels and the BmpPalette the insert
// converts.
#pragma once

#include <cstdint>

// Reads FileColourTable and the PixelBlock (any byte values, each with its
// entry in the table) and fills the BmpPalette, leaving every pixel 0 to 31.
// A file that edits the slot's current portrait and is not in the game's
// order is placed on that portrait's palette (gfx/edit_mapping.h; warnings
// name the file when entry 0 gets pixels of other entries, with their count,
// and when the pixels of entry 0 are repainted whole in more than one colour).
// Every other file:
// Pixels all below 32: the first 32 entries as they are, pixels unchanged.
// Otherwise colours are compared as SNES colour words: each value v >= 32
// (ascending) goes to the lowest entry 0-31 of the same colour, else its colour
// goes into the lowest entry no pixel uses (1 to 31 before 0). When no entry is
// left, two taken entries of one colour merge (gfx/palette_entries.h; pairs
// above entry 0 first): the higher one's pixels take the lower, until the
// colour fits. A warning names the file, and another counts the pixels of
// other values that end at entry 0 (for a file in the game's order, those of
// other entries today, counted by finish_portrait_colours). A value of 32 or
// more without its entry in the table, more than 32 game colours in use, or
// an edit with no room (edit_refused): refused (65), as the readers refuse;
// returns false then in a dry run.
bool map_portrait_colours(const char* path);

// After the insert encoded the file mapped last (TileBlock, SnesPalette):
// an untouched portrait keeps its stored bytes (keep_untouched_portrait), and
// a file in the game's order is warned about, with their count, when pixels
// drawn today end at entry 0.
void finish_portrait_colours(const char* path);

// The refusal of a portrait file whose pixels show more game colours than the
// 32 a portrait holds; colours is how many it shows.
bool refuse_too_many_colours(const char* path, int colours);

// How many game colours the PixelBlock's values show in FileColourTable.
int file_colours_shown();
