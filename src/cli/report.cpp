#include "cli/report.h"

#include <csetjmp>
#include <cstdarg>
#include <cstring>

#include "bitmap/bitmap_file.h"
#include "commands/staged_file.h"
#include "platform/platform.h"
#include "rom/rom_image.h"
#include "workspace/workspace.h"

void close_open_files() {
  rom_close();
  release_bitmap_file();
  discard_staged_file();
}

void fail(ExitStatus status, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  console_vprint(format, arguments);
  va_end(arguments);
  close_open_files();
  end_process(status);
}

// Prints a bitmap message: "%s" in it stands for path. A message that does
// not name the file is followed by the name, on the same line, when it is a
// refusal (both commands) or a dry run's warning; an insert's warnings come
// just before its "inserting" line for the file and stay as they are.
static void print_bitmap_message(const char* message, const char* path, bool add_name) {
  const char* name_at = std::strstr(message, "%s");
  if (name_at != nullptr) {
    console_print("%.*s%s%s", static_cast<int>(name_at - message), message, path, name_at + 2);
    return;
  }
  if (!add_name) {
    console_print("%s", message);
    return;
  }
  const std::size_t length = std::strlen(message);
  const int text = static_cast<int>(length > 0 && message[length - 1] == '\n' ? length - 1 : length);
  console_print("%.*s (%s)\n", text, message, path);
}

bool refuse_bitmap(ExitStatus status, const char* message, const char* path) {
  if (workspace.quiet_read) {
    release_bitmap_file();
    return false;
  }
  print_bitmap_message(message, path, true);
  if (!workspace.dry_run) {
    close_open_files();
    end_process(status);
  }
  if (workspace.first_refusal == 0) workspace.first_refusal = status;
  workspace.last_refusal = status;
  release_bitmap_file();
  return false;
}

void warn_bitmap(const char* message, const char* path) {
  if (!workspace.quiet_read) print_bitmap_message(message, path, workspace.dry_run);
}

int run_part(void (*part)(const void* context), const void* context) {
  PartRecovery& recovery = workspace.part_recovery;
  recovery.status = 0;
  if (setjmp(recovery.point) == 0) {
    recovery.armed = true;
    part(context);
  }
  recovery.armed = false;
  BitmapFile& bitmap = workspace.bitmap_file;
  if (bitmap.signals_held) {  // a part that failed while its portrait file was being written
    bitmap.signals_held = false;
    platform_release_signals();  // a signal that came meanwhile ends the process here
  }
  return recovery.status;
}
