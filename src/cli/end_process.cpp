#include <csetjmp>
#include <cstdlib>

#include "cli/program_lines.h"
#include "cli/report.h"
#include "workspace/workspace.h"

// Kept apart from the rest of the reporting so that a test harness that must
// survive the tool's exits (the fuzzers) can link its own.
// The console text is written out first: nothing else writes it, and where the
// process goes on after its exit (the browser build) it must be out before the
// run ends. A command whose text could not all be written (a full disk, a
// closed pipe) has not done what it was asked, and ends with 74 where it would
// have ended with 0. A part of a command that may fail on its own
// (run_part) returns to its caller.
void end_process(ExitStatus status) {
  PartRecovery& recovery = workspace.part_recovery;
  if (recovery.armed) {  // the failure of a part ends only the part
    recovery.armed = false;
    recovery.status = status;
    std::longjmp(recovery.point, 1);
  }
  if (program_lines_on()) program_line_end(status);
  const bool written = console_write_out();
  std::exit(status == ex_ok && !written ? ex_ioerr : status);
}
