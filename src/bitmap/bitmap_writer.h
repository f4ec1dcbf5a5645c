// Saves the portrait held in the workspace (BmpPalette, PixelBlock) as a
// portrait bitmap.
#pragma once

#include <cstdint>

// Writes the whole 2,870-byte file at path (create_bitmap_file: created, or
// written over and cut to its length), then closes it. Ends the process with
// 73 when the file cannot be created, and with 74 when a write or the close
// fails. Overwrites the BitmapHeader.
void write_portrait_bitmap(const char* path);

// The same file put together in BitmapFile's buffer, no file opened: for
// create_bitmap_file and close_bitmap_file to write.
void lay_out_portrait_bitmap();
