// "/insert": the edited portrait bitmaps back into the ROM image, in place.
#pragma once

void insert_portraits(const char* rom_path);
