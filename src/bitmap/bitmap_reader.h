// Loads one portrait bitmap, as the dump wrote it or as an image editor saved
// it, into the workspace: BitmapHeader, BmpPalette (32 entries) and PixelBlock
// (colour indices 0 to 31).
#pragma once

// Opens path (open_bitmap_file; 66 when it cannot, or when it is not a
// regular file), reads the header and checks, first failure wins: "BM" signature, not
// an OS/2 bitmap (a 12-byte information header), a complete header, 8 bits per
// pixel, 48 x 56, no compression (65 each). Prints a warning when the colour count is
// not 32. Takes the colour table from where the header puts it (as many
// entries as it holds, the rest black) and the 2,688 pixel bytes from the
// stored pixel offset; a file that ends before either is refused (65), and so
// is a pixel of 32 or more without its entry in the table. Then fits the
// colours into 32 entries (gfx/colour_mapping.h). Never writes to the file.
// A refusal ends the process, except in a dry run, where it returns false.
bool read_portrait_bitmap(const char* path);

// A picture of any size for a fit (bitmap/picture_reader.h), already open
// and its first bytes loaded: an uncompressed Windows BMP of 8 bits a pixel
// (with its colour table), 24 or 32 (bit fields with the usual masks; an
// alpha mask in a version 4 or 5 header is taken as alpha), bottom-up or
// top-down, its rows handed to the fit's scale. Anything else, and a file
// cut short, ends the process (65). True for an 8-bit (indexed) one.
bool read_picture_bitmap(const char* path);
