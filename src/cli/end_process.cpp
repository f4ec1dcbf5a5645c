#include <cstdio>
#include <cstdlib>

#include "cli/report.h"

// Kept apart from the rest of the reporting so that a test harness that must
// survive the tool's exits (the fuzzers) can link its own.
// Standard output is written out first: where the process goes on after its
// exit (the browser build), the exit itself does not.
void end_process(ExitStatus status) {
  std::fflush(stdout);
  std::exit(status);
}
