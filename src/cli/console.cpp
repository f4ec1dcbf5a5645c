#include "cli/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "cli/program_lines.h"
#include "workspace/buffered_bytes.h"
#include "workspace/workspace.h"

namespace {

ConsoleText& text() { return workspace.console_text; }

void write_out_buffer() {
  ConsoleText& out = text();
  if (out.used == 0) return;
  if (!out.write_failed && !platform_write_standard_output(out.bytes, out.used)) out.write_failed = true;
  out.used = 0;
}

void put_bytes(const char* bytes, std::size_t length) {
  if (workspace.program_lines.on && !workspace.program_lines.writing) {  // held for a record's messages
    hold_program_message(bytes, static_cast<std::uint32_t>(length));
    return;
  }
  ConsoleText& out = text();
  append_buffered(out.bytes, sizeof out.bytes, out.used, bytes, length, write_out_buffer);
}

void put_padding(char fill, std::size_t count) {
  for (; count > 0; --count) put_bytes(&fill, 1);
}

// A number as printf's %d or %X gives it: a minus sign first when negative,
// then at least width characters, padded on the left with spaces or (zero)
// zeros after the sign.
void put_number(std::uint32_t magnitude, bool negative, unsigned base, std::size_t width, bool zero) {
  char field[32];  // built from its end: digits, zeros, sign, spaces
  std::size_t start = sizeof field;
  do {
    field[--start] = "0123456789ABCDEF"[magnitude % base];
    magnitude /= base;
  } while (magnitude != 0);
  const std::size_t sign = negative ? 1 : 0;
  std::size_t padding = width > sizeof field - start + sign ? width - (sizeof field - start + sign) : 0;
  if (zero) {
    for (; padding > 0 && start > 1; --padding) field[--start] = '0';
    if (padding > 0) {  // wider than the field: the rest of the zeros first
      if (negative) put_bytes("-", 1);
      put_padding('0', padding);
      put_bytes(field + start, sizeof field - start);
      return;
    }
  }
  if (negative) field[--start] = '-';
  for (; padding > 0 && start > 0; --padding) field[--start] = ' ';
  put_padding(' ', padding);
  put_bytes(field + start, sizeof field - start);
}

void put_string(const char* value, int precision, std::size_t width) {
  if (value == nullptr) value = "(null)";
  std::size_t length = 0;
  if (precision < 0) {
    length = std::strlen(value);
  } else {
    const void* end = std::memchr(value, '\0', static_cast<std::size_t>(precision));
    length = end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - value)
                            : static_cast<std::size_t>(precision);
  }
  if (width > length) put_padding(' ', width - length);
  put_bytes(value, length);
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// One conversion of the format, read from just past its '%': one of those the
// console puts together itself (kind '%', 's', 'd', 'u' or 'X'; the 0 flag, a
// width, and ".*" before an 's'), or any other (kind 0).
struct Conversion {
  char kind;
  bool zero;
  std::size_t width;
  bool precision;
  const char* next;  // where the format goes on
};

Conversion read_conversion(const char* at) {
  Conversion c{0, false, 0, false, at};
  if (*at == '%') {
    c.kind = '%';
    c.next = at + 1;
    return c;
  }
  for (; *at == '0'; ++at) c.zero = true;
  for (; is_digit(*at); ++at) c.width = c.width * 10 + static_cast<std::size_t>(*at - '0');
  if (at[0] == '.' && at[1] == '*' && at[2] == 's') {
    c.precision = true;
    at += 2;
  }
  if (*at == 's' || (!c.precision && (*at == 'd' || *at == 'u' || *at == 'X'))) {
    c.kind = *at;
    c.next = at + 1;
  }
  return c;
}

void put_conversion(const Conversion& c, std::va_list* arguments) {
  switch (c.kind) {
    case '%':
      put_bytes("%", 1);
      return;
    case 's': {
      const int precision = c.precision ? va_arg(*arguments, int) : -1;
      put_string(va_arg(*arguments, const char*), precision, c.width);
      return;
    }
    case 'd': {
      const int value = va_arg(*arguments, int);
      const bool negative = value < 0;
      const auto magnitude = negative ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
      put_number(magnitude, negative, 10, c.width, c.zero);
      return;
    }
    default:  // 'u', 'X'
      put_number(va_arg(*arguments, unsigned), false, c.kind == 'u' ? 10 : 16, c.width, c.zero);
      return;
  }
}

// True when every conversion in format is one the console puts together.
bool formats_itself(const char* format) {
  for (const char* at = std::strchr(format, '%'); at != nullptr; at = std::strchr(at, '%')) {
    const Conversion c = read_conversion(at + 1);
    if (c.kind == 0) return false;
    at = c.next;
  }
  return true;
}

// Any other conversion: the C library formats the whole print, after what is
// buffered, and it is written out at once.
void print_by_c_library(const char* format, std::va_list arguments) {
  if (workspace.program_lines.on) {  // held, as the console's own prints are
    char message[512];
    const int length = std::vsnprintf(message, sizeof message, format, arguments);
    if (length > 0) put_bytes(message, length < static_cast<int>(sizeof message) ? static_cast<std::size_t>(length) : sizeof message - 1);
    return;
  }
  write_out_buffer();
  if (text().write_failed) return;
  if (std::vfprintf(stdout, format, arguments) < 0 || std::fflush(stdout) != 0) text().write_failed = true;
}

}  // namespace

void console_setup() {
  workspace.console_handle = platform_console_handle();
  workspace.console_is_terminal = platform_is_console(workspace.console_handle);
}

void console_print(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  console_vprint(format, arguments);
  va_end(arguments);
}

void console_vprint(const char* format, std::va_list arguments) {
  if (!formats_itself(format)) {
    print_by_c_library(format, arguments);
    return;
  }
  std::va_list copy;
  va_copy(copy, arguments);
  const char* literal = format;
  for (const char* at = std::strchr(format, '%'); at != nullptr; at = std::strchr(literal, '%')) {
    put_bytes(literal, static_cast<std::size_t>(at - literal));
    const Conversion c = read_conversion(at + 1);
    put_conversion(c, &copy);
    literal = c.next;
  }
  va_end(copy);
  put_bytes(literal, std::strlen(literal));
  console_end_print();
}

void console_put(const char* part) { put_bytes(part, std::strlen(part)); }

void console_put_hex(std::uint32_t value, int digits) {
  put_number(value, false, 16, digits > 0 ? static_cast<std::size_t>(digits) : 0, true);
}

void console_end_print() {
  if (workspace.console_is_terminal) write_out_buffer();
}

void console_set_attribute(std::uint16_t attribute) {
  if (!workspace.console_is_terminal) return;
  write_out_buffer();
  if (!platform_set_console_attribute(workspace.console_handle, attribute)) text().write_failed = true;
}

bool console_write_out() {
  write_out_buffer();
  return !text().write_failed;
}
