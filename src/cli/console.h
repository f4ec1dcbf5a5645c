// The console text: everything the tool prints goes to standard output through
// one buffer in the workspace and one platform call. On a console every print
// is written out as it ends; otherwise the buffer is written when full and
// when the process ends (end_process).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

// Takes the console handle and learns whether it is a console. Call before any print.
void console_setup();

// Formatted print, as printf prints: %s, %.*s, %d, %u and %X, with a width and
// the 0 flag, and %% are put together here; a print with any other conversion
// is formatted whole by the C library.
void console_print(const char* format, ...) TVN_PRINTF_FORMAT(1, 2);
void console_vprint(const char* format, std::va_list arguments);

// The parts of one print without formatting, for the lines printed once per
// portrait: console_put appends text as it is, console_put_hex a number as
// "%0*X" prints it with digits digits; console_end_print ends the print, which
// on a console is written out then.
void console_put(const char* text);
void console_put_hex(std::uint32_t value, int digits);
void console_end_print();

// Sets the colours of what is printed next, on a console only: what is
// buffered is written out first.
void console_set_attribute(std::uint16_t attribute);

// Writes out what is buffered; false when any write of standard output has
// failed since the process started (a failed write's text and all after it
// are dropped).
bool console_write_out();
