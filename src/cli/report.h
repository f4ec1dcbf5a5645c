// The one way a failure is reported: print the message, close every open
// file, end the process with its status. The console text is cli/console.h.
#pragma once

#include "cli/console.h"
#include "cli/exit_status.h"
#include "platform/platform.h"

// Closes the ROM image, then the portrait file, each only if its open flag
// is set, and clears the flag (and frees a PNG codec working on the portrait
// file); a staged output file is closed and removed. Harmless when nothing is
// open.
void close_open_files();

// Prints the message, calls close_open_files and ends the process with status.
[[noreturn]] void fail(ExitStatus status, const char* format, ...) TVN_PRINTF_FORMAT(2, 3);

// A refused portrait bitmap. message is printed with its one "%s" (if it has
// one) replaced by path; a message without it gets " (path)" and a line end,
// so that every refusal names its file and /insert and /check print the same
// line. In a normal run this is fail(). In a dry run (/check) the first
// refusal's status is kept in the workspace, the bitmap file is closed, and the
// caller goes on: the result is always false, for "return refuse_bitmap(...)".
// While a file is read only to be compared (the workspace's quiet_read), a
// refusal prints nothing, keeps no status and only closes the file.
bool refuse_bitmap(ExitStatus status, const char* message, const char* path);

// A warning about the bitmap being read: printed as it is, or in a dry run with
// " (path)" before the line end when it does not name the file; nothing while
// a file is read only to be compared.
void warn_bitmap(const char* message, const char* path);

// Runs part(context) so that a failure inside it (whatever would end the
// process: fail, a refused bitmap, a failed write) ends only the part: its
// message is printed and its files closed as ever, then run_part returns the
// status the process would have ended with. 0 when the part returned. Parts
// do not nest.
int run_part(void (*part)(const void* context), const void* context);

// Writes out the console text and ends the process with status. When standard
// output could not all be written, a status of 0 becomes 74. Inside a part
// (run_part) it returns to the part's caller instead.
[[noreturn]] void end_process(ExitStatus status);
