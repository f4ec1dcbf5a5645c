// The portrait files in the format the command line chose (BMP, or PNG with
// "/png"): the one place the dump and the insert choose between them.
#pragma once

#include <cstdint>

// Writes the workspace's portrait to path (bitmap_writer.h, png_writer.h):
// the BmpPalette and the pixels at portrait_pixels_to_write().
void write_portrait_file(const char* path);

// Where the next write_portrait_file takes its 2,688 pixels (bottom row
// first) from: for a bitmap, their place in the file as it is laid out in
// BitmapFile's buffer, so that pixels decoded there are written with no copy;
// for a PNG, the PixelBlock. Nothing but the write may use BitmapFile between.
std::uint8_t* portrait_pixels_to_write();

// Reads path into the workspace (bitmap_reader.h, png_reader.h).
bool read_portrait_file(const char* path);

// The file name extension of the chosen format: ".bmp" or ".png".
const char* portrait_file_extension();
