// The portrait files in the format the command line chose (BMP, or PNG with
// "/png"): the one place the dump and the insert choose between them.
#pragma once

#include <cstdint>

// Writes the workspace's portrait to path (bitmap_writer.h, png_writer.h):
// the BmpPalette and the PixelBlock.
void write_portrait_file(const char* path);

// The same in two steps: the file's bytes put together in BitmapFile's
// buffer, no file opened; then create_bitmap_file and close_bitmap_file
// write them, the dump looking at the file already there between the two.
void put_portrait_file_together();

// Reads path into the workspace (bitmap_reader.h, png_reader.h).
bool read_portrait_file(const char* path);

// The file name extension of the chosen format: ".bmp" or ".png".
const char* portrait_file_extension();
