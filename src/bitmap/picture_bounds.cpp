/*
 * Ends the process when a picture's stated size is more than the length of its file allows.
 */
#include "bitmap/picture_bounds.h"

#include <algorithm>

#include "cli/report.h"
#include "workspace/workspace.h"

void bound_picture_pixels(const char* path, std::uint64_t width, std::uint64_t height) {
  const std::int64_t size = workspace.bitmap_file.size;  // measured at the open
  // A size of zero or less counts as no bytes, since a negative one cast to unsigned would pass
  // for a huge file.
  const std::uint64_t bytes = size > 0 ? static_cast<std::uint64_t>(size) : 0;
  // A 100,000-byte file earns 3.2 million pixels, raised to 16 million; 1,000,000 bytes give 32
  // million; 10,000,000 give 320 million, cut to 120 million.
  const std::uint64_t allowed = std::clamp(bytes * picture_pixels_a_byte, picture_pixels_floor, picture_pixels_ceiling);
  const std::uint64_t pixels = width * height;  // each side below 2^32: no overflow
  if (pixels <= allowed) return;
  fail(ex_dataerr,
       "ERROR: %s is %llu x %llu pixels in %llu bytes; a picture to fit holds at most %llu pixels a byte of its "
       "file, %llu million at least and %llu million at most: scale it down\n",
       path, static_cast<unsigned long long>(width), static_cast<unsigned long long>(height),
       static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(picture_pixels_a_byte),
       static_cast<unsigned long long>(picture_pixels_floor / 1'000'000),
       static_cast<unsigned long long>(picture_pixels_ceiling / 1'000'000));
}
