// "/fit" of several pictures at once, a roster: each picture given, and each
// picture in each folder given, fitted (commands/fit.h) into the portrait
// file of the slot its name begins with.
#pragma once

// The slot a picture's name (the last part of the path) begins with: two hex
// digits, either case, then the name's end or one of '.', ' ', '(' and '-'
// ("05.jpg", "05 Smith.png", "05 (1).jpg", "1a-2.png"), as the page reads a
// dropped file's name. -1 for a name that begins otherwise; -2 for two hex
// digits past the last slot (AA to FF).
int slot_of_picture_name(const char* path);

// Fits the pictures the operands name, in order: a folder stands for the
// pictures in it (its regular files named as a PNG, a JPEG or a BMP, in the
// order of their names' bytes, '.' before any other byte, so 05.jpg comes
// before 05 (1).jpg; its other files are passed over and counted, its
// folders left alone). One line a picture: the fit's own, or the line of its
// refusal (a name that gives no slot, a slot an earlier picture of the run
// took, a picture the fit refuses), which stops none of the others; then a
// closing line counts them. Ends the process with the status of the first
// refusal (0 when there was none).
[[noreturn]] void fit_pictures(const char* const* operands, int count);
