// "/insert": the edited portrait bitmaps back into the ROM image, in place;
// "/check": the same run up to the writes, as a dry run.
#pragma once

// For each slot in ascending order: a RAM-resident one gets its "Cannot insert
// compressed portrait" line; one whose 1,744 bytes would not lie inside the
// image gets a warning and is skipped; every other one has its 1,744 bytes
// read from the image (74 when they cannot be), then its bitmap read,
// compared with what the slot holds when its turn comes (the image as the
// earlier slots left it; gfx/edit_mapping.h), converted and written over its
// 1,744 bytes, after an "inserting" line.
// Nothing is rolled back: a failure (missing or bad bitmap 66/65, failed ROM
// write 74) ends the run with the earlier slots written.
// With a patch format chosen ("/ips", "/bps") the walk, its lines and its
// refusals are the same, but the image is opened for reading only and never
// written: after the last slot the patch of what the insert would change goes
// beside it (patch/patch_writer.h), written whole and renamed into place, and
// one line names it; 73 when it cannot be created, 74 when a write fails. A
// refusal leaves no patch.
void insert_portraits(const char* rom_path);

// Reads and converts every slot's bitmap as the insert does, each compared
// with the image as the insert would have left it by then, writing nothing
// (the image is opened for reading only, so a read-only one will do). Every refused
// bitmap is listed and the run goes on; a summary line ends it. Ends the
// process with the first refusal's status (65, 66) when there was one, else
// returns. The ROM image's own failures end it as for the insert.
void check_portraits(const char* rom_path);
