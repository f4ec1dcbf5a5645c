// Whether a portrait file shows what a slot's portrait shows: the dump keeps
// a file that does not before it writes the image's portrait there, and the
// insert tells an untouched copy of shared bytes from an edit of them.
#pragma once

#include <cstdint>

enum FileComparison {
  file_absent,   // no regular file at the path (nothing, a folder, a device)
  file_same,     // its picture and colours are the portrait's
  file_differs,  // anything else, a file the readers refuse included
};

// Reads the image's own 1,744 bytes at offset (inside the image) into the
// CurrentPortrait, with no collected portrait laid over, then the file at
// path quietly (no line, no status: report.h) and compares the two
// (file_shows_current_portrait). The image unreadable there: file_differs.
FileComparison compare_file_with_image(const char* path, std::uint32_t offset);

// After a portrait file has been read into the BmpPalette and PixelBlock:
// true when every pixel shows the game colour the CurrentPortrait shows there
// and, where every pixel has the portrait's own entry, every entry holds the
// portrait's colour (an entry no pixel uses is part of what an insert in the
// game's order writes). Bit 15, which no file holds, takes no part.
bool file_shows_current_portrait();
