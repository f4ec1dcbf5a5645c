/*
 * Converts linear red, green and blue to Oklab and CIELAB, and measures CIE94 differences. Both
 * conversions take their roots from cube_root, whose Newton steps are fixed in number; game colour
 * words first pass through the light tables.
 */
#include "fit/oklab.h"

#include <cmath>

#include "fit/light_tables.h"

double cube_root(double x) {
  // The negated test sends NaN here too.
  if (!(x > 0)) return 0;
  // Into [1/8, 1) by exact steps of 8, then Newton from a straight-line guess.
  double scale = 1;
  // For example, 0.001 becomes 0.512 in three steps, with scale 0.125; its root 0.8 times 0.125
  // gives 0.1.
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
  // Each row's weights add up to 1, so a grey gives equal l, m and s, and its a and b come out
  // near 0.
  const double l = cube_root(0.4122214708 * r + 0.5363325363 * g + 0.0514459929 * b);
  const double m = cube_root(0.2119034982 * r + 0.6806995451 * g + 0.1073969566 * b);
  const double s = cube_root(0.0883024619 * r + 0.2817188376 * g + 0.6299787005 * b);
  lab[0] = 0.2104542553 * l + 0.7936177850 * m - 0.0040720468 * s;
  lab[1] = 1.9779984951 * l - 2.4285922050 * m + 0.4505937099 * s;
  lab[2] = 0.0259040371 * l + 0.7827717662 * m - 0.8086757660 * s;
}

void linear_to_cielab(const double linear[3], double lab[3]) {
  const double r = linear[0], g = linear[1], b = linear[2];
  const double xyz[3] = {(0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047,
                         0.2126729 * r + 0.7151522 * g + 0.0721750 * b,
                         (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883};
  double f[3];
  // The branches meet at 216 / 24389, where both give 6 / 29.
  for (int c = 0; c < 3; ++c) f[c] = xyz[c] > 216.0 / 24389 ? cube_root(xyz[c]) : (24389.0 / 27 * xyz[c] + 16) / 116;
  lab[0] = 116 * f[1] - 16;
  lab[1] = 500 * (f[0] - f[1]);
  lab[2] = 200 * (f[1] - f[2]);
}

double cie94_squared(const double a[3], const double b[3]) {
  const double chroma_a2 = a[1] * a[1] + a[2] * a[2], chroma_b2 = b[1] * b[1] + b[2] * b[2];
  const double chroma_a = std::sqrt(chroma_a2), chroma_b = std::sqrt(chroma_b2);
  const double dl = a[0] - b[0], dc = chroma_a - chroma_b, da = a[1] - b[1], db = a[2] - b[2];
  // The hue part of the difference; rounding can take it just below 0 when the hues match, hence
  // the clamp in the sum.
  const double dh2 = da * da + db * db - dc * dc;
  // Only a's chroma sets the weights, so swapping a and b can change the result.
  const double sc = 1 + 0.045 * chroma_a, sh = 1 + 0.015 * chroma_a;
  return dl * dl + dc * dc / (sc * sc) + (dh2 > 0 ? dh2 : 0) / (sh * sh);
}

void word_to_linear(std::uint16_t word, double linear[3]) {
  linear[0] = srgb_to_linear[level_value[word & 31]] / 65535.0;
  linear[1] = srgb_to_linear[level_value[(word >> 5) & 31]] / 65535.0;
  linear[2] = srgb_to_linear[level_value[(word >> 10) & 31]] / 65535.0;
}

void word_to_oklab(std::uint16_t word, double lab[3]) {
  double linear[3];
  word_to_linear(word, linear);
  linear_to_oklab(linear, lab);
}
