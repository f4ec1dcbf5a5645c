// The tile codec's AVX2 form: four pixel rows of a tile in one register, a
// byte shuffle to spread plane bytes over pixels and a byte mask to gather
// them. Built on x86-64 with GCC or Clang (without TVN_PORTABLE_CODEC); it
// runs only where tile_codec_avx2_runs() says the processor has AVX2.
#pragma once

#include <cstdint>

bool tile_codec_avx2_runs();

// As decode_tiles_as and encode_tiles_as (tile_codec.h) in the AVX2 form.
void decode_tiles_avx2(const std::uint8_t* tiles, std::uint8_t* pixels);
void encode_tiles_avx2(const std::uint8_t* pixels, std::uint8_t* tiles);
