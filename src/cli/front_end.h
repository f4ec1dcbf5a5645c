// The entry point's logic: checks the command line, runs exactly one command
// and ends the process with a status from exit_status.h. Never returns.
#pragma once

[[noreturn]] void run_front_end(int argc, const char* const* argv);
