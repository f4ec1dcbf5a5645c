// A portrait as the image holds it, read for the dump and the contact sheet,
// and for the insert to compare each file with.
#pragma once

#include <cstdint>

// Reads the 1,744 bytes at offset (tiles, then palette; the caller has made
// sure they lie in the image) with one read into the CurrentPortrait's bytes
// and decodes them into the PixelBlock and (through the SnesPalette) the
// BmpPalette.
void load_rom_portrait(std::uint32_t offset);

// Loads the portrait the insert's walk finds at offset (inside the image) when
// its turn comes: the image's 1,744 bytes there with the portraits collected
// so far laid over (patch/patch_changes.h), decoded into the CurrentPortrait
// for the colour mapping to compare the slot's file with. False when the
// image cannot be read there.
bool load_current_portrait(std::uint32_t offset);

// Decodes the CurrentPortrait's colours from its bytes and marks it loaded;
// its pixels are decoded by the comparison that needs them (gfx/edit_mapping.h).
void decode_current_portrait();
