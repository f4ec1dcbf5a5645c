// The one way a fit reads a picture: the file's first bytes say which reader
// takes it (PNG, JPEG, BMP), and each reader hands its rows, as they are
// decoded, to the fit's scale (fit/fit_scale.h). A new format is one more
// reader here.
#pragma once

#include <cstdint>

enum PictureKind : std::uint8_t { picture_png, picture_jpeg, picture_bmp };

// Opens path for reading only (66, naming it, when it cannot be), reads it
// whole through its reader and closes it. A file that is none of the three,
// or that its reader refuses (damaged, cut short, of a kind it does not
// read), ends the process with a line naming the file and why (65).
// Returns the kind; indexed is set when its pixels are palette indices.
PictureKind read_picture(const char* path, bool& indexed);
