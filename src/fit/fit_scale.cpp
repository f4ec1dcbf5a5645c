#include "fit/fit_scale.h"

#include <algorithm>
#include <cstring>

#include "cli/report.h"
#include "fit/face_finder.h"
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

int box_origin(int axis) { return axis == 0 ? workspace.fit_scale.box_x : workspace.fit_scale.box_y; }
int box_size(int axis) { return axis == 0 ? workspace.fit_scale.box_width : workspace.fit_scale.box_height; }

// The cells coordinate p of the box (0 to size - 1) falls in on one axis,
// with their weights: the point spans [n p, n p + n) and cell c spans
// [c size, c size + size) in units of 1 / (n size) of the box. At most n + 1.
int cells_of(int axis, int p, int cell[], std::uint32_t weight[]) {
  const std::int64_t n = cells_along[axis], size = box_size(axis);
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

// The tables of the along-row path for a box at least as large as the cells.
void make_axis_tables(int axis) {
  FitScale& s = workspace.fit_scale;
  if (box_size(axis) < cells_along[axis]) return;  // taken the slow way
  for (int p = 0; p < box_size(axis); ++p) {
    int cell[2];
    std::uint32_t weight[2];
    (void)cells_of(axis, p, cell, weight);
    s.first_cell[axis][p] = static_cast<std::uint8_t>(cell[0]);
    s.first_weight[axis][p] = static_cast<std::uint8_t>(weight[0]);
  }
}

// The box on the grid (upright) the sums are taken over; clears them.
void set_box(int x, int y, int width, int height) {
  FitScale& s = workspace.fit_scale;
  s.box_x = x, s.box_y = y, s.box_width = width, s.box_height = height;
  make_axis_tables(0);
  make_axis_tables(1);
  std::memset(s.sums, 0, sizeof s.sums);
}

// The largest 48:56 box inside width x height, centred: x, y, width, height.
void middle_box(int width, int height, int box[4]) {
  if (static_cast<std::int64_t>(width) * portrait_height >= static_cast<std::int64_t>(height) * portrait_width) {
    // Wider than 48:56: the full height, the width that keeps the ratio.
    box[3] = height;
    box[2] = std::max(1, static_cast<int>(static_cast<std::int64_t>(height) * portrait_width / portrait_height));
  } else {
    box[2] = width;
    box[3] = std::max(1, static_cast<int>(static_cast<std::int64_t>(width) * portrait_height / portrait_width));
  }
  box[0] = (width - box[2]) / 2, box[1] = (height - box[3]) / 2;
}

int divide_up(int value, int by) { return (value + by - 1) / by; }

// Upright, a stored row runs along x (orientations 1 to 4) or along y, and
// is reversed along itself or across.
bool along_reversed(int o) { return o == 2 || o == 3 || o == 7 || o == 8; }
bool across_reversed(int o) { return o == 3 || o == 4 || o == 6 || o == 7; }

// A point of stored x, y in a grid of stored width x height, upright.
void upright_of(int x, int y, int width, int height, int& upright_x, int& upright_y) {
  const int o = workspace.fit_scale.orientation;
  const int along = along_reversed(o) ? width - 1 - x : x, across = across_reversed(o) ? height - 1 - y : y;
  if (o <= 4) upright_x = along, upright_y = across;
  else upright_x = across, upright_y = along;
}

[[noreturn]] void crop_refused(const char* path) {
  const FitRequest& r = workspace.fit_request;
  fail(ex_usage, "ERROR: the crop box %lld,%lld,%lld,%lld does not lie inside %s, which is %d x %d pixels\n",
       static_cast<long long>(r.crop[0]), static_cast<long long>(r.crop[1]), static_cast<long long>(r.crop[2]),
       static_cast<long long>(r.crop[3]), path, workspace.fit_scale.width, workspace.fit_scale.height);
}

// The crop, known before the picture is read, on the grid of its decoded
// pixels: the grid points it covers, whole or in part.
void box_from_crop() {
  FitScale& s = workspace.fit_scale;
  const int u = s.unit;
  const bool turned = s.orientation >= 5;
  const int across = turned ? s.grid_height : s.grid_width, down = turned ? s.grid_width : s.grid_height;
  const int x = s.crop_x / u, y = s.crop_y / u;
  const int right = std::min(across, divide_up(s.crop_x + s.crop_width, u));
  const int bottom = std::min(down, divide_up(s.crop_y + s.crop_height, u));
  set_box(x, y, right - x, bottom - y);
}

// The picture is read into PictureCopy first: cells of the smallest whole
// factor that keeps it within face_copy_side_limit a side.
void start_copy() {
  const FitScale& s = workspace.fit_scale;
  PictureCopy& c = workspace.picture_copy;
  c.collecting = true;
  c.factor = std::max(1, divide_up(std::max(s.grid_width, s.grid_height), face_copy_side_limit));
  // A cell's sum of linear light times alpha, up to 255 x 65535 a pixel.
  const std::uint64_t most = static_cast<std::uint64_t>(c.factor) * static_cast<std::uint64_t>(c.factor) * 255u * 65535u;
  c.shift = most > 0xFFFFFFFFu ? 8 : 0;
  c.source_width = s.grid_width, c.source_height = s.grid_height;
  c.width = divide_up(s.grid_width, c.factor);
  c.height = divide_up(s.grid_height, c.factor);
  std::memset(c.sums, 0, sizeof c.sums[0] * static_cast<std::size_t>(c.width) * static_cast<std::size_t>(c.height));
}

// One row's points added to the sums: value(k, v) gives the k-th point's
// linear light times alpha and alpha, false when it adds nothing.
template <typename Value>
void add_to_sums(int y, int first_x, int x_step, int count, Value value) {
  FitScale& s = workspace.fit_scale;
  const int o = s.orientation;
  // Upright, a stored row runs along x (orientations 1 to 4) or along y.
  const int along = o <= 4 ? 0 : 1, across = 1 - along;
  const int across_coordinate = across_reversed(o) ? s.grid_height - 1 - y : y;
  const int p_across = across_coordinate - box_origin(across);
  if (p_across < 0 || p_across >= box_size(across)) return;

  const int n = cells_along[along];
  const int origin = box_origin(along), size = box_size(along);
  const bool fast = size >= n;
  std::memset(s.line, 0, sizeof s.line);
  for (int k = 0; k < count; ++k) {
    const int x = first_x + k * x_step;
    const int p = (along_reversed(o) ? s.grid_width - 1 - x : x) - origin;
    if (p < 0 || p >= size) continue;
    std::uint64_t v[4];
    if (!value(k, v)) continue;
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

}  // namespace

int fit_reduction(int width, int height, int orientation) {
  const FitRequest& r = workspace.fit_request;
  const bool turned = orientation >= 5 && orientation <= 8;
  const int upright_width = turned ? height : width, upright_height = turned ? width : height;
  int box[4] = {0, 0, 0, 0};
  if (r.crop_given) {
    box[2] = static_cast<int>(std::min<std::int64_t>(r.crop[2], picture_side_limit));
    box[3] = static_cast<int>(std::min<std::int64_t>(r.crop[3], picture_side_limit));
  } else if (r.middle) {
    middle_box(upright_width, upright_height, box);
  }
  for (int by = 8; by > 1; by /= 2) {
    const bool fine_enough = box[2] > 0 ? box[2] / by >= 8 * portrait_width && box[3] / by >= 8 * portrait_height
                                        : divide_up(std::max(width, height), by) >= face_copy_side_limit;
    if (fine_enough) return by;
  }
  return 1;
}

namespace {

// The stored points, first to end - 1 of extent, that the box covers on the
// upright axis they fall on (reversed: counted from the other end).
void taken(int axis, bool reversed, int extent, int& first, int& end) {
  first = 0, end = extent;
  if (workspace.picture_copy.collecting) return;
  const int low = box_origin(axis), high = low + box_size(axis);
  first = reversed ? extent - high : low;
  end = reversed ? extent - low : high;
}

}  // namespace

// A stored row runs along an upright row (orientations 1 to 4) or column.
void fit_rows_taken(int& first, int& end) {
  const int o = workspace.fit_scale.orientation;
  taken(o <= 4 ? 1 : 0, across_reversed(o), workspace.fit_scale.grid_height, first, end);
}

void fit_columns_taken(int& first, int& end) {
  const int o = workspace.fit_scale.orientation;
  taken(o <= 4 ? 0 : 1, along_reversed(o), workspace.fit_scale.grid_width, first, end);
}

void start_fit_picture(const char* path, int width, int height, int orientation, int reduced_by) {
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
  s.faces_looked_for = false;
  s.faces = 0;
  s.face_x = s.face_y = s.face_width = s.face_height = 0;
  s.reduced_by = reduced_by;
  s.unit = reduced_by;
  s.grid_width = divide_up(width, reduced_by);
  s.grid_height = divide_up(height, reduced_by);
  workspace.picture_copy.collecting = false;
  if (r.crop_given) {
    if (r.crop[0] < 0 || r.crop[1] < 0 || r.crop[2] < 1 || r.crop[3] < 1 || r.crop[0] + r.crop[2] > s.width ||
        r.crop[1] + r.crop[3] > s.height) {
      crop_refused(path);
    }
    s.crop_x = static_cast<int>(r.crop[0]), s.crop_y = static_cast<int>(r.crop[1]);
    s.crop_width = static_cast<int>(r.crop[2]), s.crop_height = static_cast<int>(r.crop[3]);
    box_from_crop();
  } else if (r.middle || (s.width == portrait_width && s.height == portrait_height)) {
    // Asked for, or a picture of the portrait's own size: nothing to frame.
    int box[4];
    middle_box(s.width, s.height, box);
    s.crop_x = box[0], s.crop_y = box[1], s.crop_width = box[2], s.crop_height = box[3];
    box_from_crop();
  } else {
    start_copy();
  }
}

void add_fit_row(const std::uint8_t* pixels, int channels, int y, int first_x, int x_step, int count) {
  FitScale& s = workspace.fit_scale;
  PictureCopy& c = workspace.picture_copy;
  if (c.collecting) {
    std::uint32_t(*row)[4] = c.sums + static_cast<std::ptrdiff_t>(y / c.factor) * c.width;
    for (int k = 0; k < count; ++k) {
      const std::uint8_t* px = pixels + static_cast<std::ptrdiff_t>(k) * channels;
      const std::uint32_t alpha = channels == 4 ? px[3] : 255;
      if (alpha != 255) s.translucent = true;
      if (alpha == 0) continue;
      std::uint32_t* sum = row[(first_x + k * x_step) / c.factor];
      for (int i = 0; i < 3; ++i) sum[i] += (alpha * srgb_to_linear[px[i]]) >> c.shift;
      sum[3] += alpha >> c.shift;
    }
    return;
  }
  add_to_sums(y, first_x, x_step, count, [&](int k, std::uint64_t v[4]) {
    const std::uint8_t* px = pixels + static_cast<std::ptrdiff_t>(k) * channels;
    const std::uint32_t alpha = channels == 4 ? px[3] : 255;
    if (alpha != 255) s.translucent = true;
    if (alpha == 0) return false;
    for (int i = 0; i < 3; ++i) v[i] = alpha * srgb_to_linear[px[i]];
    v[3] = alpha;
    return true;
  });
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

// The pixels of the decoded picture copy cell x, y stands for.
int copy_cell_area(int x, int y) {
  const PictureCopy& c = workspace.picture_copy;
  const int f = c.factor;
  return std::min(f, c.source_width - x * f) * std::min(f, c.source_height - y * f);
}

// The copy in grey, upright (its light as the eye weighs it, in sRGB).
void make_grey_copy(int upright_width) {
  PictureCopy& c = workspace.picture_copy;
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      const std::uint32_t* sum = c.sums[y * c.width + x];
      int ux, uy;
      upright_of(x, y, c.width, c.height, ux, uy);
      std::uint64_t light = 0;
      if (sum[3] != 0) light = (2126u * std::uint64_t{sum[0]} + 7152u * std::uint64_t{sum[1]} + 722u * std::uint64_t{sum[2]}) / (10000u * sum[3]);
      c.grey[uy * upright_width + ux] = static_cast<std::uint8_t>(std::min(255, srgb_of(static_cast<double>(light))));
    }
  }
}

// The box, on the upright copy, of the cells at least half opaque; false
// when there are none.
bool opaque_bounds(int upright_width, int upright_height, int bounds[4]) {
  const PictureCopy& c = workspace.picture_copy;
  int left = upright_width, top = upright_height, right = -1, bottom = -1;
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      const std::uint64_t alpha = std::uint64_t{c.sums[y * c.width + x][3]} << c.shift;
      if (2 * alpha < 255u * static_cast<std::uint64_t>(copy_cell_area(x, y))) continue;
      int ux, uy;
      upright_of(x, y, c.width, c.height, ux, uy);
      left = std::min(left, ux), right = std::max(right, ux), top = std::min(top, uy), bottom = std::max(bottom, uy);
    }
  }
  if (right < 0) return false;
  bounds[0] = left, bounds[1] = top, bounds[2] = right - left + 1, bounds[3] = bottom - top + 1;
  return true;
}

// A 48:56 box of the given width, at most the largest (the middle box of a
// picture of width x height), placed so that its point at (across, down), in
// hundredths of its size, lies on x, y; then moved inside the picture.
void place_box(int box_width, int x, int y, int across, int down, const int largest[4], int width, int height,
               int box[4]) {
  box[2] = std::min(box_width, largest[2]);
  box[3] = static_cast<int>((static_cast<std::int64_t>(box[2]) * portrait_height + portrait_width / 2) / portrait_width);
  if (box[3] >= largest[3]) box[2] = largest[2], box[3] = largest[3];
  box[0] = std::clamp(x - box[2] * across / 100, 0, width - box[2]);
  box[1] = std::clamp(y - box[3] * down / 100, 0, height - box[3]);
}

// The copy's box: on the largest face found, on the opaque pixels, or the
// middle; then the copy's cells added to the sums over it.
void frame_on_copy() {
  FitScale& s = workspace.fit_scale;
  PictureCopy& c = workspace.picture_copy;
  c.collecting = false;
  const bool turned = s.orientation >= 5;
  const int upright_width = turned ? c.height : c.width, upright_height = turned ? c.width : c.height;
  int largest[4];
  middle_box(upright_width, upright_height, largest);
  int box[4];
  make_grey_copy(upright_width);
  int face[4];
  s.faces_looked_for = true;
  s.faces = find_faces(c.grey, upright_width, upright_height, face);
  const int unit = s.unit * c.factor;  // the picture's pixels a cell stands for
  int bounds[4];
  if (s.faces > 0) {
    // The face about 26 of the 48 columns, centred across; its eyes (about
    // 0.38 of the detector's box down) at 0.45 of the portrait's height.
    s.framing = framed_on_face;
    const int width = (face[2] * portrait_width + 13) / 26;
    place_box(width, face[0] + face[2] / 2, face[1] + face[3] * 38 / 100, 50, 45, largest, upright_width,
              upright_height, box);
    const int left = std::clamp(face[0] * unit, 0, s.width), top = std::clamp(face[1] * unit, 0, s.height);
    s.face_x = left, s.face_y = top;
    s.face_width = std::clamp((face[0] + face[2]) * unit, 0, s.width) - left;
    s.face_height = std::clamp((face[1] + face[3]) * unit, 0, s.height) - top;
  } else if (s.translucent && opaque_bounds(upright_width, upright_height, bounds)) {
    // The smallest 48:56 box around them, centred on them.
    s.framing = framed_on_opaque;
    const int width = std::max(bounds[2], static_cast<int>((static_cast<std::int64_t>(bounds[3]) * portrait_width + portrait_height - 1) / portrait_height));
    place_box(width, bounds[0] + bounds[2] / 2, bounds[1] + bounds[3] / 2, 50, 50, largest, upright_width,
              upright_height, box);
  }
  // The copy's cells, each as one point of its mean values, over the box.
  s.unit = unit;
  s.grid_width = c.width, s.grid_height = c.height;
  if (s.framing == framed_in_middle) {
    // The middle box in the picture's pixels, as /middle gives it.
    middle_box(s.width, s.height, box);
    s.crop_x = box[0], s.crop_y = box[1], s.crop_width = box[2], s.crop_height = box[3];
    box_from_crop();
  } else {
    s.crop_x = std::min(box[0] * unit, s.width - 1), s.crop_y = std::min(box[1] * unit, s.height - 1);
    s.crop_width = std::min((box[0] + box[2]) * unit, s.width) - s.crop_x;
    s.crop_height = std::min((box[1] + box[3]) * unit, s.height) - s.crop_y;
    set_box(box[0], box[1], box[2], box[3]);
  }
  for (int y = 0; y < c.height; ++y) {
    const std::uint32_t(*row)[4] = c.sums + static_cast<std::ptrdiff_t>(y) * c.width;
    add_to_sums(y, 0, 1, c.width, [&](int k, std::uint64_t v[4]) {
      if (row[k][3] == 0) return false;
      const auto area = static_cast<std::uint64_t>(copy_cell_area(k, y));
      for (int i = 0; i < 4; ++i) v[i] = (std::uint64_t{row[k][i]} << c.shift) / area;
      return true;
    });
  }
}

}  // namespace

void finish_fit_scale() {
  if (workspace.picture_copy.collecting) frame_on_copy();
  const FitScale& s = workspace.fit_scale;
  FitCells& cells = workspace.fit_cells;
  const bool one_to_one = s.unit == 1 && s.crop_width == portrait_width && s.crop_height == portrait_height;
  const std::uint64_t area = static_cast<std::uint64_t>(s.box_width) * static_cast<std::uint64_t>(s.box_height);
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
