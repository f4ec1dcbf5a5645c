// Fits a portrait's colours into the game's 32-entry palette: the one step
// between a file's colour table and pixels and the BmpPalette the insert
// converts.
#pragma once

#include <cstdint>

// Reads FileColourTable and the PixelBlock (any byte values, each with its
// entry in the table) and fills the BmpPalette, leaving every pixel 0 to 31.
// Pixels all below 32: the first 32 entries as they are, pixels unchanged.
// Otherwise colours are compared as SNES colour words: each value v >= 32
// (ascending) goes to the lowest entry 0-31 of the same colour, else its colour
// goes into the lowest entry no pixel uses (1 to 31 before 0); a warning names
// the file. A value of 32 or more without its entry in the table, or no entry
// left for a colour: refused (65), as the readers refuse; returns false then
// in a dry run.
bool map_portrait_colours(const char* path);

// The refusal of a portrait file with more colours than the game's 32 entries.
bool refuse_too_many_colours(const char* path);

// The largest colour index in the PixelBlock.
std::uint8_t highest_pixel();
