// The tool's exit statuses, after the BSD sysexits convention. Every way the
// process ends uses one of these.
#pragma once

enum ExitStatus : int {
  ex_ok = 0,            // the command ran to its end
  ex_usage = 64,        // the command line is incomplete or malformed
  ex_dataerr = 65,      // input data rejected: copier header, unusable portrait file
  ex_noinput = 66,      // the ROM image or a portrait file cannot be opened
  ex_unavailable = 69,  // the first argument is not a recognised command
  ex_cantcreat = 73,    // a portrait file or the contact sheet cannot be created
  ex_ioerr = 74,        // a read, write or close failed after the file was opened; standard output could not be written
};
