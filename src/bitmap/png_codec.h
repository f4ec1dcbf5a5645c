// libpng set up for the one portrait file: its memory from a fixed arena of
// the workspace (a portrait needs a few KB, zlib's state a few hundred), its
// warnings kept off the console, and its errors caught and handed back as a
// message.
#pragma once

#include <png.h>

// Start libpng's reader or writer on the open BitmapFile (BitmapFile.png);
// false when it cannot be made.
bool start_png_reader();
bool start_png_writer();

// Frees the reader or writer, if any. Harmless to call again.
void end_png_codec();

// Runs step with libpng's errors caught. False when libpng reported one (its
// message is then png_error_text()); step must own no objects with
// destructors, since libpng's error leaves it by longjmp.
bool png_step(void (*step)());
const char* png_error_text();

// Runs step with libpng's writer (which step points at its file), then frees
// the writer; false when libpng reported an error. What the file's buffer
// still holds is the caller's to check, at its close.
bool run_png_writer(void (*step)());

// The reader or writer and its image information, for the steps.
png_structp png_codec();
png_infop png_codec_info();
