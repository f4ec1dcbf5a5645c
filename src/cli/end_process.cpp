#include <cstdlib>

#include "cli/report.h"

// Kept apart from the rest of the reporting so that a test harness that must
// survive the tool's exits (the fuzzers) can link its own.
void end_process(ExitStatus status) { std::exit(status); }
