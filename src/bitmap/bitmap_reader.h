// Loads one portrait bitmap, as the dump wrote it or as an image editor saved
// it, into the workspace: BitmapHeader, BmpPalette (32 entries) and PixelBlock.
#pragma once

// Opens path with "rb+" (ends the process with 66 when it cannot), reads the
// header and checks, first failure wins: "BM" signature, a complete header,
// 8 bits per pixel, 48 x 56, no compression (each ends the process with 65).
// Prints a warning when the colour count is not 32. Takes the colour table
// from where the header puts it, as many entries as it holds up to 32 (the rest
// black), and the 2,688 pixel bytes from the stored pixel offset; a file that
// ends before either is rejected with 65. Never writes to the file.
void read_portrait_bitmap(const char* path);
