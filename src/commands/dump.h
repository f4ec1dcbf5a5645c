// "/dump": every ROM-resident portrait to its own bitmap, portraits/00.bmp on.
#pragma once

// Opens the image, creates the portraits directory (outcome unchecked) and
// writes one bitmap per slot whose 1,744 bytes lie in the image, printing a
// progress text after each. RAM-resident slots are passed over silently; a
// slot whose data would run past the end of the image gets a warning and no
// file. A file already there that differs from the slot's portrait (an edit)
// is kept under a numbered backup name first, with a line naming both, and
// the closing line counts them; a slot that shares bytes with an earlier one
// gets a line saying so. Never writes to the image. An image that holds no
// portrait ends with 65; other failures end the process (66, 65, 73, 74), a
// failed write removing the file it left part-written.
void dump_portraits(const char* rom_path);
