// The ROM image: an unheadered 3 MB LoROM cartridge image, kept open for the
// length of one command and read and written at absolute offsets.
#pragma once

#include <cstdint>

inline constexpr std::int64_t expected_rom_size = 3145728;  // 0x300000
inline constexpr std::uint32_t rom_identity_offset = 0x7FB0;
inline constexpr const char* expected_rom_identity = "93QVKD";
// Where the portrait tables end (rom/address_tables.h): a shorter file is no
// image of the game.
inline constexpr std::int64_t rom_shortest_size = 0x8FC3D;

// How the image is opened: for reading and writing (the listings, the dump
// and the insert in place, as the tool always has), or for reading only (the
// commands that never write it, /check, /sheet, /display /slots and
// an insert into a patch, which so work on a read-only image).
enum RomAccess { rom_read_write, rom_read_only };

// Opens path and checks it. Returns only with the image open (after printing
// any size or identity warning); ends the process with 66 when it cannot be
// opened or is not a regular file (a folder, a FIFO, a device: never opened),
// and 65 when it is no image of the game: a file without the game's identity
// that begins as a picture, an archive or a patch does (rom/foreign_file.h,
// one message naming what it seems to be), a size that shows a 512-byte
// copier header, a file shorter than the portrait tables.
void rom_open(const char* path, RomAccess access = rom_read_write);

// Reads length bytes at offset of the open image into buffer; false when they
// cannot all be read.
bool rom_read_at(std::uint32_t offset, void* buffer, std::uint32_t length);

// Reads what there is of length bytes at offset: how many bytes it read (the
// rest of buffer is left as it was), -1 on a read error.
std::int64_t rom_read_some_at(std::uint32_t offset, void* buffer, std::uint32_t length);

// Writes length bytes at offset of the image; false unless all were written.
bool rom_write_at(std::uint32_t offset, const void* buffer, std::uint32_t length);

// Whether an output file may be created or replaced at path, learnt with one
// look and without opening it: true when nothing is there, or a regular file
// that is not the open image (after links); false for the image itself and
// for anything but a regular file (a folder, a FIFO, a device). The size of
// a file there goes to size (-1 when there is none), unless it is null.
bool rom_may_replace(const char* path, std::int64_t* size = nullptr);

// True when length bytes from offset lie wholly inside the image as measured.
bool rom_contains(std::uint32_t offset, std::uint32_t length);

// Closes the image and clears its open flag. Returns false when the close
// failed.
bool rom_close_checked();

// Closes the image, if open, unchecked (on the way out of a failure).
void rom_close();
