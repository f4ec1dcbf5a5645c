// The fit's crop and scale: a picture of any size, handed over a row at a
// time by its reader, becomes the 48 x 56 cells of a portrait. Each pixel is
// added to the cells it falls in (through the orientation and the crop), in
// linear light, weighted by how much of it falls in each: an area average,
// with nothing of the picture kept but the cells' sums.
#pragma once

#include <cstdint>

// The picture's stored size and orientation (1 to 8, as a JPEG's orientation
// tag numbers them; 1 is upright), and the scale its reader decodes it at
// (1 / reduced_by of each side; its rows are then of that size): sets the
// upright size and clears the sums. The crop box is known now when FitRequest
// gives one, or asks for the middle (the largest 48:56 box centred), or the
// picture is 48 x 56; otherwise the rows go to PictureCopy, and the box is
// chosen once the picture is read (finish_fit_scale). Ends the process (64)
// when the given box does not lie inside the picture, or (65) when the
// picture is larger than picture_side_limit a side; path names the picture
// in the line.
void start_fit_picture(const char* path, int width, int height, int orientation, int reduced_by = 1);

// The scale (1 / 1, 2, 4 or 8 of each side) a reader that can decode at a
// reduced scale decodes a picture of this stored size at: the smallest that
// keeps the crop box FitRequest gives (or the middle box) at least eight
// times the portrait's size, or else the picture at least
// face_copy_side_limit on its longer side.
int fit_reduction(int width, int height, int orientation);

// The stored rows, first to end - 1 on the grid, whose points the fit takes
// (all of them while it reads the picture whole to find the face): a reader
// may skip the others, which add nothing.
void fit_rows_taken(int& first, int& end);
// The same for the stored columns.
void fit_columns_taken(int& first, int& end);

// Adds count pixels of stored row y (of the rows as decoded): pixel k is the
// one at stored column first_x + k * x_step (an interlaced PNG's pass gives
// every x_step-th). channels is 3 (RGB) or 4 (RGBA), 8 bits each.
void add_fit_row(const std::uint8_t* pixels, int channels, int y, int first_x, int x_step, int count);

// The reader for a picture already decoded in memory (the page's worker,
// the tests): rows of width RGBA pixels, top row first.
void fit_rgba_picture(const char* name, const std::uint8_t* rgba, int width, int height);

// The framing, when the box is chosen from the picture: the largest face the
// detector (fit/face_finder.h) finds on PictureCopy in grey, about 26 of the
// 48 columns wide, centred across, its eyes a little above the middle; with
// no face, a picture with transparent pixels on its opaque ones (the
// smallest 48:56 box around the cells at least half opaque, centred on
// them), any other the middle box; the box kept inside the picture. Then:
// the sums as FitCells: a cell whose alpha is below half is see-through; the
// others get their colour, its Oklab and nearest game colour. A 1:1 crop
// (48 x 56 pixels) keeps each pixel's own colour, its game colour taken as
// the readers of portrait files take it (each 8-bit value's top five bits).
void finish_fit_scale();

// The background fills: for each /clear point of the upright picture
// (FitRequest), the cell under it and every solid cell joined to it through
// cells within the point's tolerance of its colour, each step between
// neighbours within a fifth of it (the fill stops at an edge), become
// see-through; /clear border does the same from the border cells of the
// border's commonest colour. Ends the process (64), path naming the picture,
// when a point lies outside the picture or the crop box.
void clear_fit_background(const char* path);
