// The console text: everything the tool prints goes to standard output through
// one buffer in the workspace and one platform call (cli/console_output.h).
// While the program form is on (cli/program_lines.h) what is printed is held
// for its records' messages instead.
#pragma once

#include <cstdarg>

#include "cli/console_output.h"
#include "platform/platform.h"

// Formatted print, as printf prints (the C library formats it, into the
// workspace), then added to the buffer; on a console written out then.
void console_print(const char* format, ...) TVN_PRINTF_FORMAT(1, 2);
void console_vprint(const char* format, std::va_list arguments);
