// What a picture to fit may cost: the bounds every picture reader holds it
// to, so that a small file costs little time and memory however large it
// says it is (docs/fit.md, "Bounds").
#pragma once

#include <cstdint>

// A picture may hold picture_pixels_a_byte pixels for each byte of its file,
// never fewer than picture_pixels_floor and never more than
// picture_pixels_ceiling: a photo holds a few pixels a byte, so every photo
// of a phone or camera up to 120 million pixels passes, and a file that
// says it holds far more pixels than its bytes can carry is refused before
// anything of it is decoded.
inline constexpr std::uint64_t picture_pixels_a_byte = 32;
inline constexpr std::uint64_t picture_pixels_floor = 16'000'000;
inline constexpr std::uint64_t picture_pixels_ceiling = 120'000'000;

// A JPEG whose scans come one after another (progressive, or one component a
// scan) is held whole as its coefficients, 128 bytes a block: at most this
// much of them.
inline constexpr std::uint64_t jpeg_coefficient_memory_limit = 160ull << 20;

// The scans of a JPEG may go over each of its coefficients at most this many
// times in all (a progressive photo's scans go over each 2 or 3 times), or
// over jpeg_scan_work_floor coefficients, a millisecond's work, whichever is
// more: the count takes in a row of blocks more than each scan reads, which
// a tiny picture's scans would otherwise feel.
inline constexpr int jpeg_scan_passes_limit = 8;
inline constexpr std::uint64_t jpeg_scan_work_floor = 1 << 16;

// Ends the process (65) with a line naming the bound when the picture at
// path, of the given stored size, holds more pixels than it may.
void bound_picture_pixels(const char* path, std::uint64_t width, std::uint64_t height);
