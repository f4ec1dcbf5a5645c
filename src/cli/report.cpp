#include "cli/report.h"

#include <cstdarg>
#include <cstdio>

#include "workspace/workspace.h"

void console_setup() {
  workspace.console_handle = platform_console_handle();
  workspace.console_is_terminal = platform_is_console(workspace.console_handle);
  std::setvbuf(stdout, nullptr, workspace.console_is_terminal ? _IOLBF : _IOFBF, BUFSIZ);
}

static void console_vprint(const char* format, std::va_list arguments) {
  std::vfprintf(stdout, format, arguments);
  if (workspace.console_is_terminal) std::fflush(stdout);
}

void console_print(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  console_vprint(format, arguments);
  va_end(arguments);
}

void close_open_files() {
  if (workspace.rom.is_open) {
    std::fclose(workspace.rom.file);
    workspace.rom.is_open = 0;
  }
  if (workspace.bitmap_file.is_open) {
    std::fclose(workspace.bitmap_file.file);
    workspace.bitmap_file.is_open = 0;
  }
}

void fail(ExitStatus status, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  console_vprint(format, arguments);
  va_end(arguments);
  close_open_files();
  end_process(status);
}
