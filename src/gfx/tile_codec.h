// The game's portrait tiles <-> a bottom-up pixel image (the layouts: tile_walk.h).
// TileBlock: 42 tiles of 40 bytes, 5 bitplanes. PixelBlock: one colour index
// per byte, 56 rows of 48, bottom row first.
#pragma once

#include <cstdint>

// TileBlock -> PixelBlock. Overwrites every pixel (each comes out 0 to 31).
void decode_portrait();

// The same from any 1,680 tile bytes into any 2,688-byte pixel block.
void decode_tiles(const std::uint8_t* tiles, std::uint8_t* pixels);

// PixelBlock -> TileBlock. Overwrites every tile byte; only the low five bits
// of each pixel are stored.
void encode_portrait();

// The forms of the codec, each giving the same bytes: the portable one (byte
// tables and multiplies), the SSE2 one that every x86-64 processor runs, and
// one for processors with AVX2, which the functions above use where the
// processor has it (chosen once, at the first call).
enum TileCodecForm { codec_portable, codec_sse2, codec_avx2 };

// True when this build has the form and this processor runs it.
bool tile_codec_form_runs(TileCodecForm form);

// decode_tiles and the encode of any pixel block into any tile block, in the
// given form, which must run here.
void decode_tiles_as(TileCodecForm form, const std::uint8_t* tiles, std::uint8_t* pixels);
void encode_tiles_as(TileCodecForm form, const std::uint8_t* pixels, std::uint8_t* tiles);
