// Saves the portrait held in the workspace (BmpPalette, and the pixels at
// bitmap_pixels_to_write()) as a portrait bitmap.
#pragma once

#include <cstdint>

// Creates or truncates path ("wb+") and writes the whole 2,870-byte file, then
// closes it. Ends the process with 73 when the file cannot be created, and
// with 74 when a write or the close fails. Overwrites the BitmapHeader.
void write_portrait_bitmap(const char* path);

// Where the file's 2,688 pixels lie in BitmapFile's buffer, in which the
// writer lays the file out: pixels put there before write_portrait_bitmap
// are the ones it writes.
std::uint8_t* bitmap_pixels_to_write();
