#include "cli/program_lines.h"

#include <cstdio>
#include <cstring>

#include "cli/console_output.h"
#include "workspace/little_endian.h"
#include "workspace/workspace.h"

namespace {

ProgramLines& lines() { return workspace.program_lines; }

// A record's bytes go out as they are (everything printed is held: cli/console.cpp).
void put(const char* text) { console_put(text); }

void put_field(const char* text) {
  put("\t");
  put(text);
}

void put_hex(std::uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, static_cast<unsigned>(value));
  put(text);
}

void put_hex_field(std::uint32_t value, int digits) {
  put("\t");
  put_hex(value, digits);
}

void put_number_field(int value) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", value);
  put_field(digits);
}

void put_size_field(std::int64_t value) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(value < 0 ? 0 : value));
  put_field(digits);
}

// The held console lines, each as a field of its own (a line feed ends a
// message; a carriage return or a tab inside one becomes a space), then the
// record's end.
void put_messages_and_end() {
  ProgramLines& held = lines();
  bool in_message = false;
  for (std::uint32_t i = 0; i < held.held; ++i) {
    char c = held.messages[i];
    if (c == '\n') {
      in_message = false;
      continue;
    }
    if (!in_message) {
      put("\t");
      in_message = true;
    }
    if (c == '\t' || c == '\r') c = ' ';
    const char text[2] = {c, '\0'};
    put(text);
  }
  held.held = 0;
  put("\n");
  console_end_print();
}

// A record: its kind now, its fields by the caller, then put_messages_and_end.
void begin_record(const char* kind) { put(kind); }

void end_record() { put_messages_and_end(); }

}  // namespace

void start_program_lines() {
  lines().on = true;
  begin_record("format");
  put_field("tvn-lines");
  put_field("1");
  end_record();
}

bool program_lines_on() { return lines().on; }

void hold_program_message(const char* bytes, std::uint32_t length) {
  ProgramLines& held = lines();
  while (length > 0) {
    if (held.held == sizeof held.messages) {  // more than any record carries: out as a note of its own
      begin_record("note");
      end_record();
    }
    const std::uint32_t room = static_cast<std::uint32_t>(sizeof held.messages) - held.held;
    const std::uint32_t part = length < room ? length : room;
    std::memcpy(held.messages + held.held, bytes, part);
    held.held += part;
    bytes += part;
    length -= part;
  }
}

void program_line_image(std::int64_t size, bool headered, bool expected_size, ImageIdentity identity) {
  begin_record("image");
  put_size_field(size);
  put_field(headered ? "headered" : "unheadered");
  put_field(expected_size ? "expected" : "unexpected");
  put_field(identity == identity_unread ? "unread" : identity == identity_expected ? "expected" : "unexpected");
  end_record();
}

void program_line_slot(int slot, const char* holds, std::uint32_t offset, std::uint32_t address, bool colours) {
  begin_record("slot");
  put_hex_field(static_cast<std::uint32_t>(slot), 2);
  put_field(holds);
  put_hex_field(offset, 6);
  put_hex_field(address, 6);
  for (int i = 0; colours && i < palette_colour_count; ++i) {
    const std::uint8_t* rgb = &workspace.bmp_palette.bytes[4 * i];
    put_hex_field(load_le16(&workspace.snes_palette.bytes[2 * i]) & 0x7FFFu, 4);
    put(":");
    put_hex(rgb[2], 2);
    put_hex(rgb[1], 2);
    put_hex(rgb[0], 2);
  }
  end_record();
}

void program_line_file(int slot, const char* path, FileVerdict verdict, int status) {
  static const char* const words[] = {"changes", "unchanged", "refused", "ram", "zero", "outside"};
  begin_record("file");
  put_hex_field(static_cast<std::uint32_t>(slot), 2);
  put_field(path);
  put_field(words[verdict]);
  put_number_field(status);
  end_record();
}

void program_line_checked(int changes, int unchanged, int refused, int skipped) {
  begin_record("checked");
  put_number_field(changes);
  put_number_field(unchanged);
  put_number_field(refused);
  put_number_field(skipped);
  end_record();
}

void program_line_fitted(const FitSummary& fit) {
  begin_record("fitted");
  put_number_field(fit.width);
  put_number_field(fit.height);
  put_number_field(fit.orientation);
  for (const int value : fit.crop) put_number_field(value);
  put_field(fit.path);
  put_number_field(fit.colours);
  put_number_field(fit.see_through);
  put_field(fit.as_it_is ? "as-is" : "fitted");
  put_field(fit.framing);
  put_number_field(fit.faces);
  for (const int value : fit.face) put_number_field(value);
  end_record();
}

void program_line_end(ExitStatus status) {
  begin_record("end");
  put_number_field(status);
  end_record();
}
