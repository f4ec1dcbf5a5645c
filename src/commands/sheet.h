// "/sheet": a contact sheet of every player slot, portraits.png in the
// current folder, to see which portrait is which before editing.
#pragma once

// Slots in order on a grid 10 cells across and 17 down. A cell is 104 x 138
// pixels: 4 pixels of margin, the portrait at twice its size (96 x 112), 4
// pixels, the slot number in two hex digits (a 5 x 7 font at twice its size,
// 22 x 14, centred), 4 pixels. A slot without a portrait in the image (work
// RAM, offset 0, or running past the end) gets a grey cell crossed from corner
// to corner. An 8-bit RGB PNG of 1,040 x 2,346, written a row at a time. Only
// reads the image, which it opens for reading only. Prints one line naming
// the file; ends the process with 73 when it cannot be created, 74 when
// writing fails.
void write_contact_sheet(const char* rom_path);

inline constexpr const char* contact_sheet_name = "portraits.png";
