// The portrait files in the format the command line chose (BMP, or PNG with
// "/png"): the one place the dump and the insert choose between them.
#pragma once

#include <cstdint>

// Writes the workspace's portrait to path (bitmap_writer.h, png_writer.h):
// the BmpPalette and the PixelBlock.
void write_portrait_file(const char* path);

// Reads path into the workspace (bitmap_reader.h, png_reader.h).
bool read_portrait_file(const char* path);

// The file name extension of the chosen format: ".bmp" or ".png".
const char* portrait_file_extension();
