#include "fit/oklab.h"

#include "fit/light_tables.h"

double cube_root(double x) {
  if (!(x > 0)) return 0;
  // Into [1/8, 1) by exact steps of 8, then Newton from a straight-line guess.
  double scale = 1;
  while (x < 0.125) {
    x *= 8;
    scale *= 0.5;
  }
  while (x >= 1) {
    x *= 0.125;
    scale *= 2;
  }
  double y = 0.4 + 0.6 * x;
  for (int i = 0; i < 6; ++i) y = (2 * y + x / (y * y)) / 3;
  return y * scale;
}

void linear_to_oklab(const double linear[3], double lab[3]) {
  const double r = linear[0], g = linear[1], b = linear[2];
  const double l = cube_root(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  const double m = cube_root(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  const double s = cube_root(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  lab[0] = 0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s;
  lab[1] = 1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s;
  lab[2] = 0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s;
}

void word_to_oklab(std::uint16_t word, double lab[3]) {
  const double linear[3] = {srgb_to_linear[level_value[word & 31]] / 65535.0,
                            srgb_to_linear[level_value[(word >> 5) & 31]] / 65535.0,
                            srgb_to_linear[level_value[(word >> 10) & 31]] / 65535.0};
  linear_to_oklab(linear, lab);
}
