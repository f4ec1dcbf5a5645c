#include "cli/program_lines.h"

#include <cstdio>
#include <cstring>

#include "cli/console_output.h"
#include "platform/platform.h"
#include "workspace/little_endian.h"
#include "workspace/workspace.h"

namespace {

ProgramLines& lines() { return workspace.program_lines; }

// A record's bytes go out as they are (everything printed is held: cli/console.cpp).
void put(const char* text) { console_put(text); }

// The length of the well-formed UTF-8 sequence at bytes (at most length of
// them), 0 when none starts there (a stray or overlong byte, a surrogate, a
// sequence cut short).
std::size_t utf8_sequence(const unsigned char* bytes, std::size_t length) {
  const unsigned char lead = bytes[0];
  std::size_t count = 0;
  unsigned low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) count = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) count = 3, low = lead == 0xE0 ? 0xA0 : 0x80, high = lead == 0xED ? 0x9F : 0xBF;
  else if (lead >= 0xF0 && lead <= 0xF4) count = 4, low = lead == 0xF0 ? 0x90 : 0x80, high = lead == 0xF4 ? 0x8F : 0xBF;
  if (count == 0 || count > length || bytes[1] < low || bytes[1] > high) return 0;
  for (std::size_t i = 2; i < count; ++i) {
    if (bytes[i] < 0x80 || bytes[i] > 0xBF) return 0;
  }
  return count;
}

// Text as a field holds it (docs/program-lines.md): a backslash, a tab, a
// line feed and a carriage return as \\, \t, \n and \r; any other control
// character, and every byte that is not part of well-formed UTF-8, as \xHH.
// Calls take(piece, length) for each run of escaped text.
template <typename Take>
void escape(const char* text, std::size_t length, Take take) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  std::size_t plain = 0;  // the start of the run of bytes that stand for themselves
  std::size_t i = 0;
  while (i < length) {
    const unsigned char c = bytes[i];
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      ++i;
      continue;
    }
    const std::size_t sequence = c >= 0x80 ? utf8_sequence(bytes + i, length - i) : 0;
    if (sequence > 0) {
      i += sequence;
      continue;
    }
    if (i > plain) take(text + plain, i - plain);
    char escaped[5] = {'\\', 0, 0, 0, 0};
    if (c == '\\' || c == '\t' || c == '\n' || c == '\r') {
      escaped[1] = c == '\\' ? '\\' : c == '\t' ? 't' : c == '\n' ? 'n' : 'r';
      take(escaped, 2);
    } else {
      std::snprintf(escaped + 1, 4, "x%02X", static_cast<unsigned>(c));
      take(escaped, 4);
    }
    plain = ++i;
  }
  if (length > plain) take(text + plain, length - plain);
}

void put_escaped(const char* text, std::size_t length) {
  escape(text, length, [](const char* piece, std::size_t count) { console_put_bytes(piece, count); });
}

void put_field(const char* text) {
  put("\t");
  put_escaped(text, std::strlen(text));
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

// The held messages are kept escaped, each ended by a line feed but perhaps
// the last (a line not yet ended). The first count bytes of them go out, a
// field each.
void put_held(std::uint32_t count) {
  const char* messages = lines().messages;
  std::uint32_t start = 0;
  for (std::uint32_t i = 0; i <= count; ++i) {
    if (i < count && messages[i] != '\n') continue;
    if (i > start) {
      put("\t");
      console_put_bytes(messages + start, i - start);
    }
    start = i + 1;
  }
}

// A message too long to hold goes out as it comes, as the one message of a
// note record of its own; the record ends with the message.
void end_streamed_message() {
  ProgramLines& held = lines();
  if (!held.streaming) return;
  held.streaming = false;
  put("\n");
  console_end_print();
}

// A record: its kind now, its fields by the caller, then its messages and its end.
void begin_record(const char* kind) {
  end_streamed_message();
  put(kind);
}

void end_record() {
  ProgramLines& held = lines();
  put_held(held.held);
  held.held = 0;
  held.in_message = false;
  put("\n");
  console_end_print();
}

// Makes room for count more bytes of held messages: the whole messages held
// go out as a note record; a message that still does not fit goes on out as
// it comes (end_streamed_message).
void make_room(std::size_t count) {
  ProgramLines& held = lines();
  if (held.held + count <= sizeof held.messages) return;
  std::uint32_t whole = held.held;  // the bytes of the messages already ended
  while (whole > 0 && held.messages[whole - 1] != '\n') --whole;
  if (whole > 0) {
    begin_record("note");
    put_held(whole);
    put("\n");
    console_end_print();
    held.held -= whole;
    std::memmove(held.messages, held.messages + whole, held.held);
  }
  if (held.held + count <= sizeof held.messages) return;
  begin_record("note");
  put("\t");
  console_put_bytes(held.messages, held.held);
  held.held = 0;
  held.in_message = false;
  held.streaming = true;
}

void hold_escaped(const char* piece, std::size_t count) {
  ProgramLines& held = lines();
  if (!held.streaming) make_room(count);
  if (held.streaming) {
    console_put_bytes(piece, count);
    return;
  }
  std::memcpy(held.messages + held.held, piece, count);
  held.held += static_cast<std::uint32_t>(count);
  held.in_message = true;
}

void end_message() {
  ProgramLines& held = lines();
  if (held.streaming) {
    end_streamed_message();
  } else if (held.in_message) {
    make_room(1);
    if (held.streaming) return end_streamed_message();
    held.messages[held.held++] = '\n';
    held.in_message = false;
  }
}

}  // namespace

// A signal that ends the process: the records so far, then the messages held
// for the next record as a note of their own (or the note being written
// ended), so that what was printed reaches the reader. Plain writes only.
static void write_out_on_signal() {
  console_write_out_on_signal();
  const ProgramLines& held = lines();
  if (held.streaming) {
    (void)platform_write_standard_output("\n", 1);
    return;
  }
  if (held.held == 0) return;
  (void)platform_write_standard_output("note", 4);
  std::uint32_t start = 0;
  for (std::uint32_t i = 0; i <= held.held; ++i) {
    if (i < held.held && held.messages[i] != '\n') continue;
    if (i > start) {
      (void)platform_write_standard_output("\t", 1);
      (void)platform_write_standard_output(held.messages + start, i - start);
    }
    start = i + 1;
  }
  (void)platform_write_standard_output("\n", 1);
}

void start_program_lines() {
  platform_on_ending_signal(write_out_on_signal);
  lines().on = true;
  begin_record("format");
  put_field("tvn-lines");
  put_field("1");
  end_record();
}

bool program_lines_on() { return lines().on; }

void hold_program_message(const char* bytes, std::uint32_t length, std::uint32_t leading_line_ends) {
  for (; leading_line_ends > 0 && length > 0 && *bytes == '\n'; --leading_line_ends, ++bytes, --length) end_message();
  const bool ends_line = length > 0 && bytes[length - 1] == '\n';
  escape(bytes, ends_line ? length - 1 : length, hold_escaped);
  if (ends_line) end_message();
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
  static const char* const words[] = {"changes", "unchanged", "refused", "ram", "zero", "outside", "absent"};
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

void program_line_picture(const char* path, int slot) {
  begin_record("picture");
  put_field(path);
  if (slot < 0) put_field("none");
  else put_hex_field(static_cast<std::uint32_t>(slot), 2);
  end_record();
}

void program_line_refused(int status) {
  begin_record("refused");
  put_number_field(status);
  end_record();
}

void program_line_fits(int fitted, int refused, int passed) {
  begin_record("fits");
  put_number_field(fitted);
  put_number_field(refused);
  put_number_field(passed);
  end_record();
}

void program_line_end(ExitStatus status) {
  begin_record("end");
  put_number_field(status);
  end_record();
}
