// The one portrait bitmap that can be open at a time, with its open flag kept
// in step with the handle so that close_open_files closes it exactly once.
#pragma once

#include <cstddef>
#include <cstdint>

// Opens the portrait file at path to read it ("rb+", as the insert always
// has: a read-only file cannot be opened) into BitmapFile and sets the flag;
// false when it cannot, and for anything but a regular file (a FIFO, a
// device), which is never opened for writing.
bool open_bitmap_file(const char* path);

// Creates or truncates path ("wb+") into BitmapFile and sets the flag; false
// when it cannot, and when path is the open ROM image (after links), which is
// then left untouched.
bool create_bitmap_file(const char* path);

// Reads the open file's first bytes (all of a portrait bitmap) into BitmapFile
// with one read from its start.
void load_bitmap_bytes();

// Copies count bytes from file offset offset into buffer: from what
// load_bitmap_bytes brought in, or, for bytes beyond it in a longer file, by a
// read at that offset. False when the file ends before them.
bool read_bitmap_bytes(std::int64_t offset, std::uint8_t* buffer, std::size_t count);

// Closes BitmapFile and clears the flag; false when a write, or the close
// (and the writing out of what was buffered), failed.
bool close_bitmap_file();

// On the way out of a failure: frees the PNG codec, if any, and closes the
// file if it is open, unchecked. Harmless when nothing is open.
void release_bitmap_file();
