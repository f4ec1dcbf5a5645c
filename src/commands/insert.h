// "/insert": the edited portrait bitmaps back into the ROM image, in place.
#pragma once

// For each slot in ascending order: a RAM-resident one gets its "Cannot insert
// compressed portrait" line; one whose 1,744 bytes would not lie inside the
// image gets a warning and is skipped; every other one has its bitmap read,
// converted and written over its 1,744 bytes, after an "inserting" line.
// Nothing is rolled back: a failure (missing or bad bitmap 66/65, failed ROM
// write 74) ends the run with the earlier slots written.
void insert_portraits(const char* rom_path);
