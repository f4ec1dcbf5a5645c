#include <cstdio>
#include <cstdlib>

#include "cli/report.h"

// Kept apart from the rest of the reporting so that a test harness that must
// survive the tool's exits (the fuzzers) can link its own.
// Standard output is written out first: where the process goes on after its
// exit (the browser build), the exit itself does not. A command whose text
// could not all be written (a full disk, a closed pipe) has not done what it
// was asked, and ends with 74 where it would have ended with 0.
void end_process(ExitStatus status) {
  const bool written = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
  std::exit(status == ex_ok && !written ? ex_ioerr : status);
}
