#include "fit/fit_colours.h"

#include <cmath>
#include <cstring>

#include "fit/oklab.h"
#include "gfx/colour_set.h"
#include "workspace/workspace.h"

namespace {

constexpr int drawn_entries = palette_colour_count - 1;  // 1 to 31

const double* word_lab(std::uint16_t word) {
  FitPalette& p = workspace.fit_palette;
  const int w = word & 0x7FFF;
  const auto bit = static_cast<std::uint8_t>(1u << (w & 7));
  if ((p.word_lab_known[w >> 3] & bit) == 0) {
    word_to_oklab(static_cast<std::uint16_t>(w), p.word_lab[w]);
    p.word_lab_known[w >> 3] = static_cast<std::uint8_t>(p.word_lab_known[w >> 3] | bit);
  }
  return p.word_lab[w];
}

const double* point_lab(int point) { return workspace.fit_cells.lab[workspace.fit_palette.point_cell[point]]; }

// The entry of centres[0, count) nearest to lab (the lowest on a tie).
int nearest_of(const double lab[3], const double (*centres)[3], int count, double* distance) {
  int best = 0;
  double best_distance = lab_distance(lab, centres[0]);
  for (int k = 1; k < count; ++k) {
    const double d = lab_distance(lab, centres[k]);
    if (d < best_distance) best_distance = d, best = k;
  }
  if (distance != nullptr) *distance = best_distance;
  return best;
}

// The grid colour nearest to lab, searched within two levels of each
// channel's level guess from linear light.
std::uint16_t nearest_word(const double lab[3], std::uint16_t guess) {
  std::uint16_t best = guess;
  double best_distance = lab_distance(lab, word_lab(guess));
  const int g[3] = {guess & 31, (guess >> 5) & 31, (guess >> 10) & 31};
  for (int r = g[0] - 2; r <= g[0] + 2; ++r) {
    for (int gr = g[1] - 2; gr <= g[1] + 2; ++gr) {
      for (int b = g[2] - 2; b <= g[2] + 2; ++b) {
        if (r < 0 || gr < 0 || b < 0 || r > 31 || gr > 31 || b > 31) continue;
        const auto word = static_cast<std::uint16_t>(r | gr << 5 | b << 10);
        const double d = lab_distance(lab, word_lab(word));
        if (d < best_distance) best_distance = d, best = word;
      }
    }
  }
  return best;
}

// The first split: groups as runs of order[], each split in two at its mean
// along the Oklab axis on which it spreads most, largest spread first.
struct Group {
  int first, count;
  double spread;  // sum of squared distances from the mean
};

void group_stats(const Group& g, double mean[3], double variance[3]) {
  const FitPalette& p = workspace.fit_palette;
  double sum[3] = {0, 0, 0}, square[3] = {0, 0, 0};
  for (int i = g.first; i < g.first + g.count; ++i) {
    const double* lab = point_lab(p.order[i]);
    for (int c = 0; c < 3; ++c) sum[c] += lab[c], square[c] += lab[c] * lab[c];
  }
  for (int c = 0; c < 3; ++c) {
    mean[c] = sum[c] / g.count;
    variance[c] = square[c] - sum[c] * mean[c];
  }
}

double spread_of(const Group& g) {
  double mean[3], variance[3];
  group_stats(g, mean, variance);
  return variance[0] + variance[1] + variance[2];
}

int split_groups(double centres[][3]) {
  FitPalette& p = workspace.fit_palette;
  Group groups[drawn_entries];
  for (int i = 0; i < p.point_count; ++i) p.order[i] = static_cast<std::uint16_t>(i);
  int count = 1;
  groups[0] = {0, p.point_count, 0};
  groups[0].spread = spread_of(groups[0]);
  while (count < drawn_entries) {
    int widest = -1;
    for (int k = 0; k < count; ++k) {
      if (groups[k].count >= 2 && groups[k].spread > 0 && (widest < 0 || groups[k].spread > groups[widest].spread)) {
        widest = k;
      }
    }
    if (widest < 0) break;
    Group& g = groups[widest];
    double mean[3], variance[3];
    group_stats(g, mean, variance);
    int axis = 0;
    for (int c = 1; c < 3; ++c) {
      if (variance[c] > variance[axis]) axis = c;
    }
    // A stable partition: the points below the mean first, each side in order.
    std::uint16_t* run = p.order + g.first;
    std::uint16_t* high = p.split_high;
    int low_count = 0, high_count = 0;
    for (int i = 0; i < g.count; ++i) {
      if (point_lab(run[i])[axis] < mean[axis]) run[low_count++] = run[i];
      else high[high_count++] = run[i];
    }
    if (low_count == 0 || high_count == 0) {
      g.spread = 0;  // all on one value of its widest axis: cannot be split this way
      for (int i = 0; i < high_count; ++i) run[low_count + i] = high[i];
      continue;
    }
    std::memcpy(run + low_count, high, sizeof(std::uint16_t) * static_cast<std::size_t>(high_count));
    groups[count] = {g.first + low_count, high_count, 0};
    g.count = low_count;
    g.spread = spread_of(g);
    groups[count].spread = spread_of(groups[count]);
    ++count;
  }
  for (int k = 0; k < count; ++k) {
    double variance[3];
    group_stats(groups[k], centres[k], variance);
  }
  return count;
}

// Means of the points nearest each centre; a centre no point is nearest to
// moves to the point farthest from its own centre.
void move_centres(double centres[][3], int count) {
  FitPalette& p = workspace.fit_palette;
  double sum[drawn_entries][3] = {};
  int members[drawn_entries] = {};
  int farthest = 0;
  double farthest_distance = -1;
  for (int i = 0; i < p.point_count; ++i) {
    double d = 0;
    const int k = nearest_of(point_lab(i), centres, count, &d);
    members[k] += 1;
    for (int c = 0; c < 3; ++c) sum[k][c] += point_lab(i)[c];
    if (d > farthest_distance) farthest_distance = d, farthest = i;
  }
  for (int k = 0; k < count; ++k) {
    if (members[k] == 0) {
      std::memcpy(centres[k], point_lab(farthest), sizeof centres[k]);
      continue;
    }
    for (int c = 0; c < 3; ++c) centres[k][c] = sum[k][c] / members[k];
  }
}

// The level guess for an Oklab centre: the game colour of its nearest point.
std::uint16_t guess_for(const double centre[3]) {
  const FitPalette& p = workspace.fit_palette;
  int best = 0;
  double best_distance = lab_distance(centre, point_lab(0));
  for (int i = 1; i < p.point_count; ++i) {
    const double d = lab_distance(centre, point_lab(i));
    if (d < best_distance) best_distance = d, best = i;
  }
  return workspace.fit_cells.word[p.point_cell[best]];
}

void set_entry(int k, std::uint16_t word) {
  FitPalette& p = workspace.fit_palette;
  p.word[k] = word;
  std::memcpy(p.lab[k], word_lab(word), sizeof p.lab[k]);
}

// Each point's nearest and second-nearest entry distance (squared, and as
// it is), and the total of the distances.
double measure() {
  FitPalette& p = workspace.fit_palette;
  double total = 0;
  for (int i = 0; i < p.point_count; ++i) {
    double best = 1e9, second = 1e9;
    int nearest = 0;
    for (int k = 0; k < p.entries; ++k) {
      const double d = lab_distance(point_lab(i), p.lab[k]);
      if (d < best) {
        second = best, best = d, nearest = k;
      } else if (d < second) {
        second = d;
      }
    }
    p.best[i] = best, p.second[i] = second;
    p.best_root[i] = std::sqrt(best), p.second_root[i] = std::sqrt(second);
    p.nearest[i] = static_cast<std::uint8_t>(nearest);
    total += p.best_root[i];
  }
  return total;
}

// The total were entry k the colour lab, the others as they are; once it
// reaches limit, the sum so far.
double total_with(int k, const double lab[3], double limit) {
  const FitPalette& p = workspace.fit_palette;
  double total = 0;
  for (int i = 0; i < p.point_count && total < limit; ++i) {
    const double d = lab_distance(point_lab(i), lab);
    const bool was_k = p.nearest[i] == k;
    const double others = was_k ? p.second[i] : p.best[i];
    total += d < others ? std::sqrt(d) : was_k ? p.second_root[i] : p.best_root[i];
  }
  return total;
}

// Entries moved one level in one or more channels while that lowers the
// total: the sum of each cell's distance to its nearest entry (not squared,
// as a person's eye adds differences up, and as a mean CIEDE2000 does).
// Passes try the six moves of one channel while they find one; then a pass
// tries all 26 neighbours, and when it finds none the entries are settled.
void refine_on_grid() {
  FitPalette& p = workspace.fit_palette;
  double total = measure();
  bool all_neighbours = false;
  for (int pass = 0; pass < 24; ++pass) {
    bool moved = false;
    for (int k = 0; k < p.entries; ++k) {
      const int g[3] = {p.word[k] & 31, (p.word[k] >> 5) & 31, (p.word[k] >> 10) & 31};
      std::uint16_t best_word = p.word[k];
      double best_total = total;
      for (int dr = -1; dr <= 1; ++dr) {
        for (int dg = -1; dg <= 1; ++dg) {
          for (int db = -1; db <= 1; ++db) {
            const int r = g[0] + dr, gr = g[1] + dg, b = g[2] + db;
            const int changed = (dr != 0) + (dg != 0) + (db != 0);
            if (changed == 0 || (changed > 1 && !all_neighbours)) continue;
            if (r < 0 || gr < 0 || b < 0 || r > 31 || gr > 31 || b > 31) continue;
            const auto word = static_cast<std::uint16_t>(r | gr << 5 | b << 10);
            const double t = total_with(k, word_lab(word), best_total);
            if (t < best_total) best_total = t, best_word = word;
          }
        }
      }
      if (best_word != p.word[k]) {
        set_entry(k, best_word);
        total = measure();
        moved = true;
      }
    }
    if (!moved && all_neighbours) break;
    all_neighbours = !moved;
  }
}

// The grid palette as k-means steps: each entry to the grid colour nearest
// the mean of its points, until none moves.
void settle_on_grid() {
  FitPalette& p = workspace.fit_palette;
  for (int round = 0; round < 12; ++round) {
    (void)measure();
    double sum[drawn_entries][3] = {};
    int members[drawn_entries] = {};
    for (int i = 0; i < p.point_count; ++i) {
      members[p.nearest[i]] += 1;
      for (int c = 0; c < 3; ++c) sum[p.nearest[i]][c] += point_lab(i)[c];
    }
    bool moved = false;
    for (int k = 0; k < p.entries; ++k) {
      if (members[k] == 0) continue;
      double mean[3];
      for (int c = 0; c < 3; ++c) mean[c] = sum[k][c] / members[k];
      const std::uint16_t word = nearest_word(mean, p.word[k]);
      if (word != p.word[k]) set_entry(k, word), moved = true;
    }
    if (!moved) break;
  }
}

// Drops entries that repeat a colour, then orders the rest by lightness
// (then by colour word).
void tidy_entries() {
  FitPalette& p = workspace.fit_palette;
  int kept = 0;
  for (int k = 0; k < p.entries; ++k) {
    bool repeat = false;
    for (int j = 0; j < kept; ++j) repeat = repeat || p.word[j] == p.word[k];
    if (!repeat) set_entry(kept++, p.word[k]);
  }
  p.entries = kept;
  for (int i = 1; i < p.entries; ++i) {
    for (int j = i; j > 0; --j) {
      const bool after = p.lab[j - 1][0] > p.lab[j][0] || (p.lab[j - 1][0] == p.lab[j][0] && p.word[j - 1] > p.word[j]);
      if (!after) break;
      const std::uint16_t a = p.word[j - 1], b = p.word[j];
      set_entry(j - 1, b);
      set_entry(j, a);
    }
  }
}

void quantize() {
  FitPalette& p = workspace.fit_palette;
  double centres[drawn_entries][3];
  const int count = split_groups(centres);
  for (int round = 0; round < 8; ++round) move_centres(centres, count);
  p.entries = count;
  for (int k = 0; k < count; ++k) set_entry(k, nearest_word(centres[k], guess_for(centres[k])));
  settle_on_grid();
  refine_on_grid();
  tidy_entries();
}

// With /dither, the share of a cell's error spread over the cells after it,
// and how far from the cell's own colour its entry may lie: within
// dither_reach times the plain fit's distance, or dither_margin more, never
// beyond dither_cap unless the plain fit's own entry is (Oklab), and never
// more than dither_guard CIE94 from the cell unless the plain fit's own
// entry is. Measured with bench/fit_quality.py (docs/fit-quality.md):
// undamped and unbounded, a spread error put saturated colours from
// elsewhere on faces; these values gave the lowest blurred difference that
// keeps every picture's far cells (over 20 CIEDE2000) no more than the plain
// fit's. The guard is what keeps them so: Oklab alone let a wider reach put
// far cells on a gradient's blues, where CIEDE2000 sees more than Oklab does.
constexpr double dither_damping = 0.85;
constexpr double dither_reach = 5;
constexpr double dither_margin = 0.02;
constexpr double dither_cap = 0.1;
constexpr double dither_guard = 13;

// The entry for a dithered cell: the nearest to lab (its colour with the
// error carried to it) of those within the bounds of the cell's own colour.
int bounded_entry(int cell, const double lab[3]) {
  const FitPalette& p = workspace.fit_palette;
  const double* own = workspace.fit_cells.lab[cell];
  double plain = 0;
  const int nearest = nearest_of(own, p.lab, p.entries, &plain);
  const double root = std::sqrt(plain);
  const double reach = root * dither_reach > root + dither_margin ? root * dither_reach : root + dither_margin;
  const double cap = root > dither_cap ? root : dither_cap;
  const double allowed = reach < cap ? reach : cap;
  double linear[3], own_cielab[3];
  for (int c = 0; c < 3; ++c) linear[c] = workspace.fit_cells.linear[cell][c] / 65535;
  linear_to_cielab(linear, own_cielab);
  const double plain_cie94 = cie94_squared(own_cielab, p.cielab[nearest]);
  const double guard = plain_cie94 > dither_guard * dither_guard ? plain_cie94 : dither_guard * dither_guard;
  int best = nearest;
  double best_distance = lab_distance(lab, p.lab[nearest]);
  for (int k = 0; k < p.entries; ++k) {
    if (lab_distance(own, p.lab[k]) > allowed * allowed) continue;
    const double d = lab_distance(lab, p.lab[k]);
    if (d >= best_distance || cie94_squared(own_cielab, p.cielab[k]) > guard) continue;
    best_distance = d, best = k;
  }
  return best;
}

// Each drawn cell's entry (0-based here), nearest in Oklab, or with dithering
// the bounded entry once the damped error of the cells before it is spread
// over it as Floyd and Steinberg spread it, in linear light: rows top to
// bottom, each the other way from the one before (left to right first), the
// error going ahead along the row and to the row below.
void assign_cells() {
  FitPalette& p = workspace.fit_palette;
  const FitCells& cells = workspace.fit_cells;
  const bool dither = workspace.fit_request.dither;
  if (dither) {
    for (int k = 0; k < p.entries; ++k) {
      double linear[3];
      word_to_linear(p.word[k], linear);
      linear_to_cielab(linear, p.cielab[k]);
    }
  }
  double carry[2][portrait_width + 2][3] = {};
  for (int y = 0; y < portrait_height; ++y) {
    double (*now)[3] = carry[y & 1];
    double (*next)[3] = carry[(y + 1) & 1];
    std::memset(next, 0, sizeof carry[0]);
    const int ahead = (y & 1) == 0 ? 1 : -1;  // the way along the row
    for (int n = 0; n < portrait_width; ++n) {
      const int x = ahead > 0 ? n : portrait_width - 1 - n;
      const int i = y * portrait_width + x;
      if (!cells.drawn[i]) continue;
      if (!dither) {
        p.entry_of[i] = static_cast<std::uint8_t>(nearest_of(cells.lab[i], p.lab, p.entries, nullptr));
        continue;
      }
      double linear[3], lab[3];
      for (int c = 0; c < 3; ++c) {
        const double v = cells.linear[i][c] / 65535 + now[x + 1][c];
        linear[c] = v < 0 ? 0 : v > 1 ? 1 : v;
      }
      linear_to_oklab(linear, lab);
      const int k = bounded_entry(i, lab);
      p.entry_of[i] = static_cast<std::uint8_t>(k);
      double shown[3];
      word_to_linear(p.word[k], shown);
      for (int c = 0; c < 3; ++c) {
        const double error = dither_damping * (linear[c] - shown[c]);
        now[x + 1 + ahead][c] += error * 7 / 16;
        next[x + 1 - ahead][c] += error * 3 / 16;
        next[x + 1][c] += error * 5 / 16;
        next[x + 1 + ahead][c] += error * 1 / 16;
      }
    }
  }
}

}  // namespace

void choose_fit_colours() {
  FitPalette& p = workspace.fit_palette;
  const FitCells& cells = workspace.fit_cells;
  p.point_count = 0;
  clear_colour_set();
  int distinct = 0;
  for (int i = 0; i < fit_cell_count; ++i) {
    if (!cells.drawn[i]) continue;
    p.point_cell[p.point_count++] = static_cast<std::uint16_t>(i);
    if (add_to_colour_set(cells.word[i])) {
      if (distinct < drawn_entries) p.word[distinct] = cells.word[i];
      ++distinct;
    }
  }
  p.entries = 0;
  if (p.point_count == 0) return;
  if (distinct <= drawn_entries) {
    // Its own colours: every cell takes the entry of its game colour.
    p.entries = distinct;
    for (int k = 0; k < distinct; ++k) set_entry(k, p.word[k]);
    tidy_entries();
    for (int i = 0; i < fit_cell_count; ++i) {
      if (!cells.drawn[i]) continue;
      int k = 0;
      while (p.word[k] != cells.word[i]) ++k;
      p.entry_of[i] = static_cast<std::uint8_t>(k);
    }
    return;
  }
  quantize();
  assign_cells();
}
