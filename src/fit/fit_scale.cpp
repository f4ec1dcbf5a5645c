#include "fit/fit_scale.h"

#include <algorithm>
#include <cstring>

#include "cli/report.h"
#include "fit/light_tables.h"
#include "fit/oklab.h"
#include "workspace/workspace.h"

namespace {

// A fill's step from cell to cell may change the colour by at most this
// share of its tolerance: measured on photos of a subject before a plain
// background (docs/fit.md), where the background changes slowly from cell to
// cell and the subject's outline at once.
constexpr double fill_step_share = 0.2;

constexpr int cells_along[2] = {portrait_width, portrait_height};

int crop_origin(int axis) { return axis == 0 ? workspace.fit_scale.crop_x : workspace.fit_scale.crop_y; }
int crop_size(int axis) { return axis == 0 ? workspace.fit_scale.crop_width : workspace.fit_scale.crop_height; }

// The cells coordinate p of the crop (0 to size - 1) falls in on one axis,
// with their weights: the pixel spans [n p, n p + n) and cell c spans
// [c size, c size + size) in units of 1 / (n size) of the crop. At most n + 1.
int cells_of(int axis, int p, int cell[], std::uint32_t weight[]) {
  const std::int64_t n = cells_along[axis], size = crop_size(axis);
  const std::int64_t low = n * p, high = low + n;
  int count = 0;
  for (std::int64_t c = low / size; c < n && c * size < high; ++c) {
    const std::int64_t overlap = std::min(high, (c + 1) * size) - std::max(low, c * size);
    if (overlap <= 0) continue;
    cell[count] = static_cast<int>(c);
    weight[count] = static_cast<std::uint32_t>(overlap);
    ++count;
  }
  return count;
}

// The tables of the along-row path for a crop at least as large as the cells.
void make_axis_tables(int axis) {
  FitScale& s = workspace.fit_scale;
  if (crop_size(axis) < cells_along[axis]) return;  // taken the slow way
  for (int p = 0; p < crop_size(axis); ++p) {
    int cell[2];
    std::uint32_t weight[2];
    (void)cells_of(axis, p, cell, weight);
    s.first_cell[axis][p] = static_cast<std::uint8_t>(cell[0]);
    s.first_weight[axis][p] = static_cast<std::uint8_t>(weight[0]);
  }
}

[[noreturn]] void crop_refused(const char* path) {
  const FitRequest& r = workspace.fit_request;
  fail(ex_usage, "ERROR: the crop box %lld,%lld,%lld,%lld does not lie inside %s, which is %d x %d pixels\n",
       static_cast<long long>(r.crop[0]), static_cast<long long>(r.crop[1]), static_cast<long long>(r.crop[2]),
       static_cast<long long>(r.crop[3]), path, workspace.fit_scale.width, workspace.fit_scale.height);
}

}  // namespace

void start_fit_picture(const char* path, int width, int height, int orientation) {
  FitScale& s = workspace.fit_scale;
  if (width < 1 || height < 1 || width > picture_side_limit || height > picture_side_limit) {
    fail(ex_dataerr, "ERROR: %s is %d x %d pixels; a picture to fit is at most %d pixels a side\n", path, width,
         height, picture_side_limit);
  }
  s.stored_width = width;
  s.stored_height = height;
  s.orientation = orientation >= 1 && orientation <= 8 ? orientation : 1;
  const bool turned = s.orientation >= 5;
  s.width = turned ? height : width;
  s.height = turned ? width : height;
  s.translucent = false;
  const FitRequest& r = workspace.fit_request;
  s.framing = r.crop_given ? framed_by_crop : framed_in_middle;
  s.faces = 0;
  s.face_x = s.face_y = s.face_width = s.face_height = 0;
  if (r.crop_given) {
    if (r.crop[0] < 0 || r.crop[1] < 0 || r.crop[2] < 1 || r.crop[3] < 1 || r.crop[0] + r.crop[2] > s.width ||
        r.crop[1] + r.crop[3] > s.height) {
      crop_refused(path);
    }
    s.crop_x = static_cast<int>(r.crop[0]), s.crop_y = static_cast<int>(r.crop[1]);
    s.crop_width = static_cast<int>(r.crop[2]), s.crop_height = static_cast<int>(r.crop[3]);
  } else if (static_cast<std::int64_t>(s.width) * portrait_height >= static_cast<std::int64_t>(s.height) * portrait_width) {
    // Wider than 48:56: the full height, the width that keeps the ratio.
    s.crop_height = s.height;
    s.crop_width = std::max(1, static_cast<int>(static_cast<std::int64_t>(s.height) * portrait_width / portrait_height));
    s.crop_x = (s.width - s.crop_width) / 2, s.crop_y = 0;
  } else {
    s.crop_width = s.width;
    s.crop_height = std::max(1, static_cast<int>(static_cast<std::int64_t>(s.width) * portrait_height / portrait_width));
    s.crop_x = 0, s.crop_y = (s.height - s.crop_height) / 2;
  }
  make_axis_tables(0);
  make_axis_tables(1);
  std::memset(s.sums, 0, sizeof s.sums);
}

void add_fit_row(const std::uint8_t* pixels, int channels, int y, int first_x, int x_step, int count) {
  FitScale& s = workspace.fit_scale;
  const int o = s.orientation;
  // Upright, a stored row runs along x (orientations 1 to 4) or along y.
  const int along = o <= 4 ? 0 : 1, across = 1 - along;
  const bool along_reversed = o == 2 || o == 3 || o == 7 || o == 8;
  const bool across_reversed = o == 3 || o == 4 || o == 6 || o == 7;
  const int across_coordinate = across_reversed ? s.stored_height - 1 - y : y;
  const int p_across = across_coordinate - crop_origin(across);
  if (p_across < 0 || p_across >= crop_size(across)) return;

  const int n = cells_along[along];
  const int origin = crop_origin(along), size = crop_size(along);
  const bool fast = size >= n;
  std::memset(s.line, 0, sizeof s.line);
  for (int k = 0; k < count; ++k) {
    const int x = first_x + k * x_step;
    const int p = (along_reversed ? s.stored_width - 1 - x : x) - origin;
    if (p < 0 || p >= size) continue;
    const std::uint8_t* px = pixels + static_cast<std::ptrdiff_t>(k) * channels;
    const std::uint32_t alpha = channels == 4 ? px[3] : 255;
    if (alpha != 255) s.translucent = true;
    if (alpha == 0) continue;
    const std::uint64_t v[4] = {alpha * srgb_to_linear[px[0]], alpha * srgb_to_linear[px[1]],
                                alpha * srgb_to_linear[px[2]], alpha};
    if (fast) {
      const int c = s.first_cell[along][p];
      const std::uint64_t w0 = s.first_weight[along][p];
      for (int i = 0; i < 4; ++i) s.line[c][i] += w0 * v[i];
      const std::uint64_t w1 = static_cast<std::uint64_t>(n) - w0;
      if (w1 != 0) {
        for (int i = 0; i < 4; ++i) s.line[c + 1][i] += w1 * v[i];
      }
    } else {
      int cell[portrait_height + 1];
      std::uint32_t weight[portrait_height + 1];
      const int cells = cells_of(along, p, cell, weight);
      for (int j = 0; j < cells; ++j) {
        for (int i = 0; i < 4; ++i) s.line[cell[j]][i] += weight[j] * v[i];
      }
    }
  }
  int cell[portrait_height + 1];
  std::uint32_t weight[portrait_height + 1];
  const int cells = cells_of(across, p_across, cell, weight);
  for (int j = 0; j < cells; ++j) {
    for (int c = 0; c < n; ++c) {
      const int index = along == 0 ? cell[j] * portrait_width + c : c * portrait_width + cell[j];
      for (int i = 0; i < 4; ++i) s.sums[index][i] += weight[j] * s.line[c][i];
    }
  }
}

void fit_rgba_picture(const char* name, const std::uint8_t* rgba, int width, int height) {
  start_fit_picture(name, width, height, 1);
  for (int y = 0; y < height; ++y) add_fit_row(rgba + static_cast<std::ptrdiff_t>(y) * width * 4, 4, y, 0, 1, width);
}

namespace {

// The 8-bit value whose linear light is exactly linear (a 1:1 crop's pixel).
int srgb_of(double linear) {
  const std::uint16_t* at = std::lower_bound(srgb_to_linear, srgb_to_linear + 256, static_cast<std::uint16_t>(linear));
  return static_cast<int>(at - srgb_to_linear);
}

// The level nearest, as the console shows them, to a linear value.
int nearest_level(double linear) {
  int q = 0;
  while (q < 31 && linear >= level_threshold[q]) ++q;
  return q;
}

}  // namespace

void finish_fit_scale() {
  const FitScale& s = workspace.fit_scale;
  FitCells& cells = workspace.fit_cells;
  const bool one_to_one = s.crop_width == portrait_width && s.crop_height == portrait_height;
  const std::uint64_t area = static_cast<std::uint64_t>(s.crop_width) * static_cast<std::uint64_t>(s.crop_height);
  cells.drawn_count = 0;
  cells.cleared = 0;
  for (int i = 0; i < fit_cell_count; ++i) {
    const std::uint64_t* sum = s.sums[i];
    // The mean alpha, sum / area, below half of 255.
    cells.drawn[i] = 2 * sum[3] >= 255 * area;
    if (!cells.drawn[i]) {
      cells.word[i] = 0;
      continue;
    }
    ++cells.drawn_count;
    int level[3];
    for (int c = 0; c < 3; ++c) {
      const double linear = static_cast<double>(sum[c]) / static_cast<double>(sum[3]);
      cells.linear[i][c] = linear;
      level[c] = one_to_one ? srgb_of(linear) >> 3 : nearest_level(linear);
    }
    cells.word[i] = static_cast<std::uint16_t>(level[0] | level[1] << 5 | level[2] << 10);
    const double unit[3] = {cells.linear[i][0] / 65535, cells.linear[i][1] / 65535, cells.linear[i][2] / 65535};
    linear_to_oklab(unit, cells.lab[i]);
  }
}

namespace {

// A fill's tolerance (hundredths of Oklab) as the squared distances of its
// two rules: from the fill's own colour, and from the cell it is entered from.
struct FillLimits {
  double from_seed, step;
};

FillLimits fill_limits(int tolerance) {
  const double seed = tolerance / 100.0, step = seed * fill_step_share;
  return {seed * seed, step * step};
}

// Breadth first over the four neighbours, from the cells queued in
// fill_queue[0, tail): a solid cell joins when its colour is within the
// tolerance of colour and within the step of the cell it is entered from (a
// sharp change of colour is an edge the fill stops at). Every cell reached is
// made see-through.
void spread_fill(int tail, const double colour[3], FillLimits limits) {
  FitCells& cells = workspace.fit_cells;
  int head = 0;
  while (head < tail) {
    const int at = cells.fill_queue[head++];
    const int x = at % portrait_width, y = at / portrait_width;
    const int next[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
    for (const auto& n : next) {
      if (n[0] < 0 || n[1] < 0 || n[0] >= portrait_width || n[1] >= portrait_height) continue;
      const int i = n[1] * portrait_width + n[0];
      if (!cells.solid[i] || cells.filled[i] || lab_distance(cells.lab[i], colour) > limits.from_seed ||
          lab_distance(cells.lab[i], cells.lab[at]) > limits.step) {
        continue;
      }
      cells.filled[i] = true;
      cells.fill_queue[tail++] = static_cast<std::uint16_t>(i);
    }
  }
  for (int k = 0; k < tail; ++k) cells.drawn[cells.fill_queue[k]] = false;
}

void fill_from_point(const char* path, const FitClearPoint& point) {
  const FitScale& s = workspace.fit_scale;
  FitCells& cells = workspace.fit_cells;
  if (point.x >= s.width || point.y >= s.height) {
    fail(ex_usage, "ERROR: the /clear point %lld,%lld does not lie inside %s, which is %d x %d pixels\n",
         static_cast<long long>(point.x), static_cast<long long>(point.y), path, s.width, s.height);
  }
  if (point.x < s.crop_x || point.y < s.crop_y || point.x >= s.crop_x + s.crop_width ||
      point.y >= s.crop_y + s.crop_height) {
    fail(ex_usage, "ERROR: the /clear point %lld,%lld lies outside the crop box %d,%d,%d,%d\n",
         static_cast<long long>(point.x), static_cast<long long>(point.y), s.crop_x, s.crop_y, s.crop_width,
         s.crop_height);
  }
  const auto cx = static_cast<int>((point.x - s.crop_x) * portrait_width / s.crop_width);
  const auto cy = static_cast<int>((point.y - s.crop_y) * portrait_height / s.crop_height);
  const int seed = cy * portrait_width + cx;
  if (!cells.solid[seed]) return;
  std::memset(cells.filled, 0, sizeof cells.filled);
  cells.filled[seed] = true;
  cells.fill_queue[0] = static_cast<std::uint16_t>(seed);
  double colour[3];
  std::memcpy(colour, cells.lab[seed], sizeof colour);
  spread_fill(1, colour, fill_limits(point.tolerance));
}

// The border's background: the colour of the solid border cell that has the
// most border cells within the tolerance of it (the first such on a tie); the
// fill starts from each of those.
void fill_from_border(int tolerance) {
  FitCells& cells = workspace.fit_cells;
  const FillLimits limits = fill_limits(tolerance);
  int border[2 * (portrait_width + portrait_height)];
  int count = 0;
  for (int i = 0; i < fit_cell_count; ++i) {
    const int x = i % portrait_width, y = i / portrait_width;
    const bool edge = x == 0 || y == 0 || x == portrait_width - 1 || y == portrait_height - 1;
    if (edge && cells.solid[i]) border[count++] = i;
  }
  int best = -1, best_near = 0;
  for (int a = 0; a < count; ++a) {
    int near = 0;
    for (int b = 0; b < count; ++b) near += lab_distance(cells.lab[border[a]], cells.lab[border[b]]) <= limits.from_seed;
    if (near > best_near) best_near = near, best = border[a];
  }
  if (best < 0) return;
  double colour[3];
  std::memcpy(colour, cells.lab[best], sizeof colour);
  std::memset(cells.filled, 0, sizeof cells.filled);
  int tail = 0;
  for (int k = 0; k < count; ++k) {
    if (lab_distance(cells.lab[border[k]], colour) > limits.from_seed) continue;
    cells.filled[border[k]] = true;
    cells.fill_queue[tail++] = static_cast<std::uint16_t>(border[k]);
  }
  spread_fill(tail, colour, limits);
}

}  // namespace

void clear_fit_background(const char* path) {
  const FitRequest& r = workspace.fit_request;
  FitCells& cells = workspace.fit_cells;
  std::memcpy(cells.solid, cells.drawn, sizeof cells.solid);
  for (int k = 0; k < r.clear_count; ++k) fill_from_point(path, r.clear[k]);
  if (r.clear_border) fill_from_border(r.border_tolerance);
  int drawn = 0;
  for (const bool d : cells.drawn) drawn += d ? 1 : 0;
  cells.cleared = cells.drawn_count - drawn;
  cells.drawn_count = drawn;
}
