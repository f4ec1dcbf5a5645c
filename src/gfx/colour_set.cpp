/*
 * Keeps the colour set as one bit per 15-bit word in the workspace, so there is one set at a time
 * and clearing it starts a new count.
 */
#include "gfx/colour_set.h"

#include <cstring>

#include "workspace/workspace.h"

void clear_colour_set() { std::memset(workspace.colour_set.seen, 0, sizeof workspace.colour_set.seen); }

bool add_to_colour_set(std::uint16_t word) {
  // Word 0x1234 lands in byte 0x246, bit 4.
  std::uint8_t& byte = workspace.colour_set.seen[(word & 0x7FFF) >> 3];
  const auto bit = static_cast<std::uint8_t>(1u << (word & 7));
  const bool added = (byte & bit) == 0;
  byte = static_cast<std::uint8_t>(byte | bit);
  return added;
}

std::uint8_t highest_pixel() {
  std::uint8_t highest = 0;
  for (const std::uint8_t pixel : workspace.pixel_block.bytes) highest = pixel > highest ? pixel : highest;
  return highest;
}
