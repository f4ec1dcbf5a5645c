// The portrait bitmap: an uncompressed 48x56, 8 bits per pixel Windows BMP with
// a 32-entry colour table; 14-byte file header, 40-byte information header,
// 128-byte colour table, 2,688-byte bottom-up pixel array: 2,870 bytes.
#pragma once

#include <cstdint>

inline constexpr std::uint16_t bmp_signature = 0x4D42;  // "BM"
inline constexpr std::uint32_t bmp_header_size = 54;
inline constexpr std::uint32_t bmp_info_header_size = 40;
inline constexpr std::uint32_t portrait_bitmap_pixel_offset = 182;  // 54 + 128
inline constexpr std::uint32_t portrait_bitmap_file_size = 2870;
