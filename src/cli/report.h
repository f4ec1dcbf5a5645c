// Console output and the one way a failure is reported: print the message,
// close every open file, end the process with its status.
#pragma once

#include "cli/exit_status.h"
#include "platform/platform.h"

// Takes the console handle and sets standard output's buffering: flushed after
// every print on a console, fully buffered when redirected. Call before any print.
void console_setup();

// Formatted print to standard output; flushed at once when it is a console.
void console_print(const char* format, ...) TVN_PRINTF_FORMAT(1, 2);

// Closes the ROM image, then the portrait bitmap, each only if its open flag
// is set, and clears the flag. Harmless when nothing is open.
void close_open_files();

// Prints the message, calls close_open_files and ends the process with status.
[[noreturn]] void fail(ExitStatus status, const char* format, ...) TVN_PRINTF_FORMAT(2, 3);

// Ends the process with status; the standard exit writes out every open stream.
[[noreturn]] void end_process(ExitStatus status);
