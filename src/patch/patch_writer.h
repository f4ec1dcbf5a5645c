// The patch an insert with "/ips" or "/bps" writes instead of changing the
// image: what patch/patch_changes.h collected, in the chosen format.
#pragma once

#include <cstddef>

// The patch's name: rom_path with its extension (the part of the last name
// from its last dot, if that dot is not the name's first character) replaced
// by ".ips" or ".bps", or with that added. Built in the workspace; null when
// it does not fit.
const char* patch_file_name(const char* rom_path);

// How many of rom_path's characters the patch's name keeps (all but its
// extension), and the extension it adds: for naming a patch whose name does
// not fit.
std::size_t patch_name_stem(const char* rom_path);
const char* patch_file_extension();

// Writes the whole patch for the open image:
// IPS: "PATCH", a record (3-byte offset, 2-byte length, big-endian, then the
//   bytes) for each run of changed bytes, split at 65,535 bytes, "EOF".
// BPS: "BPS1", source and target size (the image's) and metadata size 0 as
//   BPS numbers; SourceRead actions for unchanged bytes and TargetRead actions
//   for changed ones, start to end; the CRC-32 of the image, of the patched
//   image and of the patch before it, little-endian.
// Each part goes to put in order; a failed write is put's to report. False
// when the image could not be read.
using PatchOutputFunction = void (*)(const void* bytes, std::size_t count);
bool write_patch(PatchOutputFunction put);
