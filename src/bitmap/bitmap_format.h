// The portrait bitmap: an uncompressed 48x56, 8 bits per pixel Windows BMP with
// a 32-entry colour table; 14-byte file header, 40-byte information header,
// 128-byte colour table, 2,688-byte bottom-up pixel array: 2,870 bytes.
#pragma once

#include <cstdint>

inline constexpr std::uint16_t bmp_signature = 0x4D42;  // "BM"
inline constexpr std::uint32_t bmp_header_size = 54;
inline constexpr std::uint32_t bmp_info_header_size = 40;
inline constexpr std::uint32_t os2_info_header_size = 12;  // the OS/2 core header: 16-bit sizes, 3-byte colours
inline constexpr std::uint32_t portrait_bitmap_pixel_offset = 182;  // 54 + 128
inline constexpr std::uint32_t portrait_bitmap_file_size = 2870;

// File offsets of the header fields both the writer and the reader move; the
// reserved words (6-9) and the resolution fields (38-45) are not among them.
inline constexpr int at_signature = 0;          // 2 bytes
inline constexpr int at_file_size = 2;          // 4
inline constexpr int at_pixel_offset = 10;      // 4
inline constexpr int at_info_header_size = 14;  // 4
inline constexpr int at_width = 18;             // 4, signed
inline constexpr int at_height = 22;            // 4, signed
inline constexpr int at_planes = 26;            // 2
inline constexpr int at_bits_per_pixel = 28;    // 2
inline constexpr int at_compression = 30;       // 4
inline constexpr int at_image_size = 34;        // 4
inline constexpr int at_colours_used = 46;      // 4
inline constexpr int at_colours_important = 50; // 4
