// "/fit": a picture of any size (PNG, JPEG, BMP) made into the portrait file
// of one slot, portraits/NN.bmp (or .png with "/png"), ready for "/insert".
#pragma once

// Reads the picture (bitmap/picture_reader.h) through the crop into the
// portrait's cells (fit/fit_scale.h), makes the cells the background fill
// reaches see-through when FitRequest asks for it, chooses at most 31 game
// colours (fit/fit_colours.h) for the drawn cells, entry 0 for the
// see-through ones, and writes the file, creating portraits/. One line then
// says what was done: the picture's size, the crop, the colours, the
// see-through pixels. A 48 x 56 picture /insert would take as it is (an
// indexed one, or one of exactly 32 colours: no crop, no fill, every pixel
// opaque) is written as /insert reads it, its colours and pixels unchanged.
// The picture's failures end the process (66, 65) before anything is written;
// the file's own as the dump's do (73, 74).
void fit_picture(const char* picture_path, int slot);
