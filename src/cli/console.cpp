#include "cli/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "cli/program_lines.h"
#include "workspace/workspace.h"

namespace {

// leading_line_ends: the line feeds the print's format begins with.
void put_print(const char* bytes, std::size_t length, std::uint32_t leading_line_ends) {
  if (program_lines_on()) {  // held for a record's messages
    hold_program_message(bytes, static_cast<std::uint32_t>(length), leading_line_ends);
  } else {
    console_put_bytes(bytes, length);
  }
}

// A print longer than the print buffer (a path of thousands of characters)
// is formatted again into memory of its own length.
void put_long_print(const char* format, std::va_list arguments, std::size_t length, std::uint32_t leading_line_ends) {
  char* whole = static_cast<char*>(std::malloc(length + 1));
  if (whole == nullptr) {  // as much of it as the print buffer holds
    put_print(workspace.console_text.print, sizeof workspace.console_text.print - 1, leading_line_ends);
    return;
  }
  std::vsnprintf(whole, length + 1, format, arguments);
  put_print(whole, length, leading_line_ends);
  std::free(whole);
}

}  // namespace

void console_print(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  console_vprint(format, arguments);
  va_end(arguments);
}

void console_vprint(const char* format, std::va_list arguments) {
  char* print = workspace.console_text.print;
  const std::size_t capacity = sizeof workspace.console_text.print;
  std::va_list again;
  va_copy(again, arguments);
  const int length = std::vsnprintf(print, capacity, format, arguments);
  std::uint32_t leading_line_ends = 0;
  while (format[leading_line_ends] == '\n') ++leading_line_ends;
  if (length >= 0 && static_cast<std::size_t>(length) < capacity) {
    put_print(print, static_cast<std::size_t>(length), leading_line_ends);
  } else if (length >= 0) {
    put_long_print(format, again, static_cast<std::size_t>(length), leading_line_ends);
  }
  va_end(again);
  console_end_print();
}
