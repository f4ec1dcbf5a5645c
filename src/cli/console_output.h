// Standard output's side of the console text: one buffer in the workspace,
// written with one platform call a buffer. On a console every print is
// written out as it ends; otherwise the buffer is written when full and when
// the process ends (end_process). The prints themselves are cli/console.h;
// the program form's records (cli/program_lines.h) come here as they are.
#pragma once

#include <cstddef>
#include <cstdint>

// Takes the console handle and learns whether it is a console. Call before any print.
void console_setup();

// Adds text as it is to the buffer, as a part of a print that
// console_end_print ends; on a console the print is written out then.
void console_put_bytes(const char* bytes, std::size_t length);
void console_put(const char* text);
void console_end_print();

// Sets the colours of what is printed next, on a console only: what is
// buffered is written out first.
void console_set_attribute(std::uint16_t attribute);

// Run by the handler of a signal that ends the process (console_setup sets
// it): writes out what is buffered, with plain writes only. On a console
// every print is out as it ends: nothing is held there.
void console_write_out_on_signal();

// Writes out what is buffered; false when any write of standard output has
// failed since the process started (a failed write's text and all after it
// are dropped).
bool console_write_out();
