#include "cli/console_output.h"

#include <cstring>

#include "platform/platform.h"
#include "workspace/buffered_bytes.h"
#include "workspace/workspace.h"

// Away from a console the text is held: a signal that ends the process
// writes out what is held first (write_out_on_signal), so this write and the
// emptying of the buffer are one step to it.
static void write_out_buffer() {
  ConsoleText& out = workspace.console_text;
  if (out.used == 0) return;
  const bool held = !workspace.console_is_terminal;
  if (held) platform_hold_signals();
  if (!out.write_failed && !platform_write_standard_output(out.bytes, out.used)) out.write_failed = true;
  out.used = 0;
  if (held) platform_release_signals();
}

void console_write_out_on_signal() {
  const ConsoleText& out = workspace.console_text;
  if (workspace.console_is_terminal || out.write_failed || out.used == 0) return;
  (void)platform_write_standard_output(out.bytes, out.used);
}

void console_setup() {
  workspace.console_handle = platform_console_handle();
  workspace.console_is_terminal = platform_is_console(workspace.console_handle);
  platform_on_ending_signal(console_write_out_on_signal);
}

void console_put_bytes(const char* bytes, std::size_t length) {
  ConsoleText& out = workspace.console_text;
  append_buffered(out.bytes, sizeof out.bytes, out.used, bytes, length, write_out_buffer);
}

void console_put(const char* text) { console_put_bytes(text, std::strlen(text)); }

void console_end_print() {
  if (workspace.console_is_terminal) write_out_buffer();
}

void console_set_attribute(std::uint16_t attribute) {
  if (!workspace.console_is_terminal) return;
  write_out_buffer();
  if (!platform_set_console_attribute(workspace.console_handle, attribute)) workspace.console_text.write_failed = true;
}

bool console_write_out() {
  write_out_buffer();
  return !workspace.console_text.write_failed;
}
