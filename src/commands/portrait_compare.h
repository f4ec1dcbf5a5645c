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

// Whether the slot's file of the format the command line did not choose is
// there and shows another picture than the PixelBlock and the BmpPalette
// show now (the file of the chosen format just read, or just written): it is
// read quietly in its own format and compared pixel by pixel by game colour.
// False when it is not there or cannot be read (the command of its own
// format refuses that one). Uses the PixelBlock and the BmpPalette, as a
// read does.
bool other_format_differs(int slot);

// After a command wrote the slot's file at path, the PixelBlock and the
// BmpPalette still its portrait: when the file of the other format is there
// beside it showing another portrait (other_format_differs), one
// line after `before` (a line feed that ends a progress text, or "") says so,
// and that the insert and the check refuse the slot until one is removed.
// True when it did.
bool note_other_format_file(int slot, const char* path, const char* before);
