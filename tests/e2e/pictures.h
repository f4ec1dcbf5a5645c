// Portraits as the colours they show: what the game shows for a portrait's
// bytes, and what a real decoder shows for a file, compared pixel by pixel.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"
#include "rom_builder.h"

namespace pictures {

using Rgb = std::array<std::uint8_t, 3>;
using RgbPicture = std::vector<std::vector<Rgb>>;  // [y][x], top row first

inline Rgb rgb_of(const romkit::Bytes& portrait, int index) {
  return romkit::rgb_of_word(romkit::palette_word(portrait, index));
}

// What the game shows for a portrait's 1,744 bytes.
inline RgbPicture shown(const romkit::Bytes& data) {
  const auto picture = romkit::picture_from_tiles(data);
  RgbPicture out(56, std::vector<Rgb>(48));
  for (std::size_t y = 0; y < 56; ++y) {
    for (std::size_t x = 0; x < 48; ++x) out[y][x] = rgb_of(data, picture[y][x]);
  }
  return out;
}

// What the game shows for the portrait at offset in an image.
inline RgbPicture shown_at(const romkit::Bytes& rom, std::size_t offset) {
  return shown(romkit::Bytes(rom.begin() + static_cast<long>(offset),
                             rom.begin() + static_cast<long>(offset + romkit::portrait_bytes)));
}

inline std::string rgb_text(const Rgb& c) {
  char text[32];
  std::snprintf(text, sizeof text, "rgb(%u,%u,%u)", c[0], c[1], c[2]);
  return text;
}

inline ::testing::AssertionResult same_picture(const RgbPicture& actual, const RgbPicture& expected) {
  for (std::size_t y = 0; y < 56; ++y) {
    for (std::size_t x = 0; x < 48; ++x) {
      if (actual[y][x] != expected[y][x]) {
        return ::testing::AssertionFailure() << "first difference at x " << x << ", y " << y << ": got "
                                             << rgb_text(actual[y][x]) << ", expected " << rgb_text(expected[y][x]);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// The 48 x 56 picture a file shows, as ImageMagick's convert decodes it (run
// in cwd), each component kept to the SNES's 5 bits: what the game must show
// after the insert.
inline RgbPicture shown_by_file(const std::string& convert, const std::string& file, const std::filesystem::path& cwd) {
  const auto decoded = harness::run_program(convert, {file, "-depth", "8", "rgb:-"}, cwd);
  RgbPicture out(56, std::vector<Rgb>(48));
  if (decoded.status != 0 || decoded.out.size() != 48 * 56 * 3) {
    ADD_FAILURE() << "ImageMagick could not decode " << file << ": " << decoded.err;
    return out;
  }
  for (std::size_t i = 0; i < 48 * 56; ++i) {
    for (std::size_t c = 0; c < 3; ++c) {
      out[i / 48][i % 48][c] = static_cast<std::uint8_t>(decoded.out[3 * i + c] & 0xF8);
    }
  }
  return out;
}

}  // namespace pictures
