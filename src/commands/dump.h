// "/dump": every ROM-resident portrait to its own bitmap, portraits/00.bmp on.
#pragma once

// Opens the image, creates the portraits directory (outcome unchecked) and
// writes one bitmap per slot whose 1,744 bytes lie in the image, printing a
// progress text after each. RAM-resident slots are passed over silently; a
// slot whose data would run past the end of the image gets a warning and no
// file. Never writes to the image. Failures end the process (66, 65, 73, 74).
void dump_portraits(const char* rom_path);
