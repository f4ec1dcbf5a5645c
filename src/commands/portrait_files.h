// Where the dump puts the portrait files and where the insert finds them:
// portraits/NN.bmp in the current directory (portraits\NN.bmp on Windows),
// or portraits/NN.png with "/png".
#pragma once

inline constexpr const char* portrait_directory = "portraits";

// Builds the bitmap name of a player slot (low 8 bits used, two upper-case hex
// digits) into portrait_name_buffer and returns it; valid until the next call.
const char* portrait_file_name(int slot);

// The same name in the other format (".png" for ".bmp", ".bmp" for ".png"),
// built into name, which holds as much as portrait_name_buffer.
const char* other_format_file_name(int slot, char* name);
