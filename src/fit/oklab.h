// Colours as a person sees them: Oklab, from linear light. Computed with
// nothing but IEEE arithmetic (no C library function), so that every build
// gives the same bits.
#pragma once

#include <cstdint>

// The cube root of x >= 0 by Newton's method; 0 for x <= 0.
double cube_root(double x);

// Linear red, green, blue (0 to 1) to Oklab L, a, b.
void linear_to_oklab(const double linear[3], double lab[3]);

// A game colour word (red bits 0-4) as the console shows it, each level q as
// q x 255 / 31, in linear light (0 to 1) and in Oklab.
void word_to_linear(std::uint16_t word, double linear[3]);
void word_to_oklab(std::uint16_t word, double lab[3]);

// Linear red, green, blue (0 to 1) to CIELAB L*, a*, b* (D65 white).
void linear_to_cielab(const double linear[3], double lab[3]);

// The squared CIE94 difference of CIELAB colour b from reference a
// (graphic arts weights): no square root or angle needed, and close to
// CIEDE2000 where a colour is far from another.
double cie94_squared(const double a[3], const double b[3]);

// The squared distance between two Oklab colours.
inline double lab_distance(const double a[3], const double b[3]) {
  const double dl = a[0] - b[0], da = a[1] - b[1], db = a[2] - b[2];
  return dl * dl + da * da + db * db;
}
