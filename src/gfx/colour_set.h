// Counting a portrait file's colours, for both readers and the colour
// mapping: a set of game colour words, and the highest pixel value.
#pragma once

#include <cstdint>

// A set of game colour words (bit 15 ignored), kept in the workspace.
void clear_colour_set();
bool add_to_colour_set(std::uint16_t word);  // true when the word was not in it yet

// The largest colour index in the PixelBlock.
std::uint8_t highest_pixel();
