// The tool's answers in a form meant for programs ("/lines", for "/check" and
// "/display /slots"): one line a record, its fields separated by one tab, the
// record's kind first; no field holds a tab, a line feed or a carriage return
// (each field's text escaped: a control character, a backslash and a byte
// that is not UTF-8). The console text the command would print goes into
// no line of its own: each of its lines is held and given, as it was worded,
// as a trailing field of the next record (the messages of that record). The
// format, and what each field means, is docs/program-lines.md; its records are
// written here and nowhere else.
#pragma once

#include <cstdint>

#include "cli/exit_status.h"

// Starts the program form: the first record, "format tvn-lines 1", and from
// here on the console text is held for the records' messages.
void start_program_lines();

// True once start_program_lines has run.
bool program_lines_on();

// Keeps one print's console text for the next record's messages
// (cli/console.cpp calls it for everything printed while the program form is
// on). A message is a line: a print's last line feed ends one, and so do the
// first leading_line_ends line feeds it begins with (those its format itself
// begins with); any other line feed in it is a name's, kept in the message.
// A message is escaped as it is held (docs/program-lines.md) and never split
// across records: one too long to hold goes out whole as a note record.
void hold_program_message(const char* bytes, std::uint32_t length, std::uint32_t leading_line_ends);

// "image SIZE HEADER SIZE-VERDICT IDENTITY": the ROM image as opened. HEADER
// is "headered" when its size shows a 512-byte copier header, else
// "unheadered"; SIZE-VERDICT "expected" or "unexpected"; IDENTITY "expected",
// "unexpected" or "unread" (a headered image is refused before it is read).
enum ImageIdentity { identity_unread, identity_expected, identity_unexpected };
void program_line_image(std::int64_t size, bool headered, bool expected_size, ImageIdentity identity);

// "slot SS HOLDS OFFSET ADDRESS [WORD:RRGGBB x 32]": what the image holds in
// the slot (rom, ram, zero or outside), its file offset (6 hex digits, 000000
// where it maps to none) and the table's entry (6 hex digits, more when the
// bank word's high byte is set, as /display /faces /m prints it), and for a portrait in
// the image its 32 colours (the workspace's SnesPalette and BmpPalette).
void program_line_slot(int slot, const char* holds, std::uint32_t offset, std::uint32_t address, bool colours);

// "file SS PATH VERDICT STATUS": what the insert would do with the slot's file.
// VERDICT: "changes" (accepted, and the slot would change), "unchanged"
// (accepted, and equal to what the slot holds), "refused" (STATUS: the exit
// status the insert would end with), "ram" or "zero" (the slot's portrait is
// not in the image: no file is read) or "outside" (its bytes run past the end).
// "absent": no file for the slot, which keeps the portrait the image holds.
enum FileVerdict {
  verdict_changes,
  verdict_unchanged,
  verdict_refused,
  verdict_ram,
  verdict_zero,
  verdict_outside,
  verdict_absent
};
void program_line_file(int slot, const char* path, FileVerdict verdict, int status);

// "checked CHANGES UNCHANGED REFUSED SKIPPED": the check's counts (SKIPPED:
// the slots whose portrait the image does not hold).
void program_line_checked(int changes, int unchanged, int refused, int skipped);

// "fitted WIDTH HEIGHT ORIENTATION X Y W H PATH COLOURS SEE-THROUGH HOW": what
// /fit made: the upright picture's size, its orientation tag (1: as stored),
// the crop box in the upright picture's pixels, the file written, the colours
// it uses, its pixels at entry 0, and HOW it was made ("fitted", or "as-is":
// a portrait file taken as the insert reads it).
struct FitSummary {
  int width, height, orientation;
  int crop[4];
  const char* path;
  int colours, see_through;
  bool as_it_is;
  const char* framing;  // crop, face, opaque or middle
  int faces;
  int face[4];          // x, y, width, height of the largest face; all 0 when none
};
void program_line_fitted(const FitSummary& fit);

// A /fit of several pictures: "picture PATH SS" before each picture's own
// records (SS: the slot its name gives, or "none"); "refused STATUS" after a
// picture that was not fitted, its messages saying why; "fits FITTED REFUSED
// PASSED" once all are done (PASSED: the files of the folders given that are
// not named as pictures, passed over).
void program_line_picture(const char* path, int slot);
void program_line_refused(int status);
void program_line_fits(int fitted, int refused, int passed);

// "end STATUS": the last record, as the process ends with status.
void program_line_end(ExitStatus status);
