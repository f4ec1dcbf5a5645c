// Windows rendering: the real console API through the toolchain's <windows.h>.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "platform/platform.h"

// A stream with no descriptor or no system handle behind it (a process started
// without a console) is put on the null device, so that no file opened later
// takes its place.
static void open_if_closed(std::FILE* stream, const char* mode) {
  const int fd = _fileno(stream);
  if (fd >= 0 && _get_osfhandle(fd) != -1) return;
  (void)std::freopen("NUL", mode, stream);
}

void platform_process_setup() {
  open_if_closed(stdin, "r");
  open_if_closed(stdout, "w");
  open_if_closed(stderr, "w");
}

ConsoleHandle platform_console_handle() { return GetStdHandle(STD_OUTPUT_HANDLE); }

bool platform_is_console(ConsoleHandle handle) {
  DWORD mode = 0;
  return GetConsoleMode(static_cast<HANDLE>(handle), &mode) != 0;
}

void platform_set_console_attribute(ConsoleHandle handle, std::uint16_t attribute) {
  (void)SetConsoleTextAttribute(static_cast<HANDLE>(handle), attribute);
}

void platform_pause_seconds(unsigned seconds) { Sleep(seconds * 1000); }

void platform_make_directory(const char* path) { (void)CreateDirectoryA(path, nullptr); }

std::int64_t platform_stream_size(std::FILE* stream) {
  if (_fseeki64(stream, 0, SEEK_END) != 0) return -1;
  return static_cast<std::int64_t>(_ftelli64(stream));
}

bool platform_seek(std::FILE* stream, std::int64_t offset) {
  return _fseeki64(stream, offset, SEEK_SET) == 0;
}
