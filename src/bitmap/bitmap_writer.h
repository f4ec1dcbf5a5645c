// Saves the portrait held in the workspace (PixelBlock, BmpPalette) as a
// portrait bitmap.
#pragma once

// Creates or truncates path ("wb+") and writes the whole 2,870-byte file, then
// closes it. Ends the process with 73 when the file cannot be created, and
// with 74 when a write or the close fails. Overwrites the BitmapHeader.
void write_portrait_bitmap(const char* path);
