// The ROM image: an unheadered 3 MB LoROM cartridge image, kept open for
// reading and writing for the length of one command.
#pragma once

#include <cstdint>

inline constexpr std::int64_t expected_rom_size = 3145728;  // 0x300000
inline constexpr long rom_identity_offset = 0x7FB0;
inline constexpr const char* expected_rom_identity = "93QVKD";

// How the image is opened: for reading and writing (every command, as the
// tool always has), or for reading only (an insert into a patch).
enum RomAccess { rom_read_write, rom_read_only };

// Opens path with "rb+" ("rb" for rom_read_only) and checks it. Returns only with the image open (after
// printing any size or identity warning); ends the process with 66 when it
// cannot be opened and 65 when its size shows a 512-byte copier header.
void rom_open(const char* path, RomAccess access = rom_read_write);

// True when the image is open and path (after links) is that very file.
bool rom_is_at(const char* path);

// True when length bytes from offset lie wholly inside the image as measured.
bool rom_contains(std::uint32_t offset, std::uint32_t length);

// Reads length bytes at offset of the open image into buffer; false when they
// cannot all be read.
bool rom_read_at(std::uint32_t offset, void* buffer, std::uint32_t length);

// Closes the image, writing out what is still buffered for it, and clears its
// open flag. Returns false when the write-out or the close failed.
bool rom_close_checked();
