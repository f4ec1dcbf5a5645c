// The one portrait bitmap that can be open at a time, with its open flag kept
// in step with the handle so that close_open_files closes it exactly once.
#pragma once

// Opens path in mode into BitmapFile and sets the flag; false when it cannot.
bool open_bitmap_file(const char* path, const char* mode);

// Closes BitmapFile and clears the flag; false when the close (and the
// writing out of what was buffered) failed.
bool close_bitmap_file();
