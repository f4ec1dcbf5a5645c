// Saves the portrait held in the workspace as a PNG.
#pragma once

// Writes at path (create_bitmap_file: created, or written over and cut to its
// length) an 8-bit indexed 48 x 56 PNG:
// IHDR, a 32-entry PLTE from the BmpPalette, IDAT with the PixelBlock's
// indices top row first, IEND; the same bytes for the same portrait. Ends the
// process with 73 when the file cannot be created and 74 when writing fails.
void write_portrait_png(const char* path);

// The same file encoded into BitmapFile's buffer, no file opened: for
// create_bitmap_file and close_bitmap_file to write.
void encode_portrait_png();
