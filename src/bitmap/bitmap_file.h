// The one portrait bitmap that can be open at a time, with its open flag kept
// in step with the handle so that close_open_files closes it exactly once.
#pragma once

#include <cstddef>
#include <cstdint>

// Opens the portrait file at path (or a fit's picture) for reading only, to
// read it into BitmapFile, and sets the flag: every command only reads them
// (the in-place insert too: commands/insert.h says which read-only file it
// refuses). False when it cannot, and for anything but a regular file (a
// FIFO, a device), which is looked at (stat) and never opened.
bool open_bitmap_file(const char* path);

// Creates path, or writes over the file there in place (at the close it holds
// what was written and nothing of before: cut to that length when it was
// longer), into BitmapFile and sets the flag; false when it cannot, and when
// path is the open ROM image (after links) or anything but a regular file,
// which is then left untouched and never opened.
// Bytes started before (start_bitmap_bytes) stay waiting, and the file's
// earlier bytes stay as they were until the close writes the new ones.
// From the first create to the close of the file written, the signals that
// end the process are held (platform_hold_signals): a signal leaves the
// earlier file or the whole new one.
bool create_bitmap_file(const char* path);

// Starts a portrait file's bytes in BitmapFile's buffer before any file is
// open (write_bitmap_bytes): they wait there for create_bitmap_file (a
// portrait file fits the buffer whole).
void start_bitmap_bytes();

// For a file just created, nothing written out yet: true when the file was
// already there holding exactly the bytes waiting to be written (one read).
bool bitmap_file_holds_its_bytes();

// Adds count bytes to the file being written; they are written out when
// BitmapFile's buffer fills and at close_bitmap_file, which reports a failure.
void write_bitmap_bytes(const void* bytes, std::size_t count);

// Reads the open file's first bytes (all of a portrait bitmap) into BitmapFile
// with one read from its start.
void load_bitmap_bytes();

// Copies count bytes from file offset offset into buffer: from what
// load_bitmap_bytes brought in, or, for bytes beyond it in a longer file, by a
// read at that offset. False when the file ends before them.
bool read_bitmap_bytes(std::int64_t offset, std::uint8_t* buffer, std::size_t count);

// Writes out what write_bitmap_bytes left waiting, closes BitmapFile and
// clears the flag; false when a write or the close failed, the file then
// emptied (none of an earlier file's bytes left behind the new ones).
bool close_bitmap_file();

// On the way out of a failure: frees the PNG or JPEG codec, if any, and closes the
// file if it is open, unchecked. Harmless when nothing is open.
void release_bitmap_file();

// After close_bitmap_file failed on the portrait file written at path: says
// so, removes the file (or says it is left empty, when it cannot be removed:
// the reader refuses an empty file) and ends the process with 74.
[[noreturn]] void fail_portrait_write(const char* path);
