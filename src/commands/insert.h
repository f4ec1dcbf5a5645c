// "/insert": the edited portrait bitmaps back into the ROM image, in place;
// "/check": the same run up to the writes, as a dry run.
#pragma once

// For each slot in ascending order: a RAM-resident one gets its "Cannot insert
// compressed portrait" line; one whose 1,744 bytes would not lie inside the
// image gets a warning and is skipped; one with no file (in the chosen
// format) keeps the portrait the image holds, and one line after the walk
// counts such slots. Every other one has its 1,744 bytes read from the image
// (74 when they cannot be), then its file read, compared with what the slot
// holds when its turn comes (the image with the earlier slots' portraits laid
// over; gfx/edit_mapping.h), converted and collected, after an "inserting"
// line. A slot whose two files (BMP and PNG) show different portraits is
// refused (65); so is a read-only file that changes its portrait (66), as the
// insert always refused one it opened for writing.
// Nothing is written until every file has been read and taken: then the
// changed parts of the image are written in one burst, the signals that end
// the process held back until it is done (a failed write puts back what the
// burst wrote, 74). A refusal (66, 65) or a signal before the burst leaves
// the image as it was.
// With a patch format chosen ("/ips", "/bps") the walk, its lines and its
// refusals are the same, but the image is opened for reading only and never
// written: after the last slot the patch of what the insert would change goes
// beside it (patch/patch_writer.h), written whole and renamed into place, and
// one line names it; 73 when it cannot be created, 74 when a write fails. A
// refusal leaves no patch.
void insert_portraits(const char* rom_path);

// Reads and converts every slot's bitmap as the insert does, each compared
// with the image as the insert would have left it by then, writing nothing
// (the image is opened for reading only, so a read-only one will do). Each
// file that changes a portrait is named, every refused bitmap is listed and
// the run goes on, a file for a slot not in the image is named as not
// inserted; a summary line ends it. Ends the
// process with the first refusal's status (65, 66) when there was one, else
// returns. The ROM image's own failures end it as for the insert.
void check_portraits(const char* rom_path);
