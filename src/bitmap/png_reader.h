// Loads one portrait PNG into the workspace, as the BMP reader loads a BMP:
// its colours and pixels go through the same colour mapping.
#pragma once

// Opens path (open_bitmap_file; 66 when it cannot, or when it is not a regular file)
// and decodes it with libpng. A palette image (1, 2, 4 or 8 bits) gives its
// PLTE entries as the colour table and its indices as the pixels; any other
// image (grey, RGB, with or without alpha, 8 or 16 bits) is taken by colour,
// each new SNES colour getting the next entry in order of first appearance
// from the top row. Refused (65): not a PNG, a damaged one (an index beyond
// PLTE included), a size other than 48 x 56 (told before any decoding), a
// pixel that is not fully opaque, more than 32 game colours (with their
// count). Then gfx/colour_mapping.h fits the colours. Returns false only in a
// dry run.
bool read_portrait_png(const char* path);

// A picture of any size for a fit (bitmap/picture_reader.h), already open
// and its first bytes loaded: every colour type and depth, interlaced or not,
// its rows handed to the fit's scale as 8-bit RGBA as they are decoded (an
// interlaced one pass by pass). A damaged one ends the process (65). True
// for a palette image.
bool read_picture_png(const char* path);
