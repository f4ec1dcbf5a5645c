// POSIX rendering of the console: a terminal stands for the Windows console,
// and the two colour attributes become ANSI SGR sequences on it.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/platform.h"

void platform_process_setup() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int null_fd = open("/dev/null", O_RDWR);  // the lowest free descriptor: this one
    if (null_fd > 2) close(null_fd);
  }
  (void)signal(SIGXFSZ, SIG_IGN);
}

ConsoleHandle platform_console_handle() { return STDOUT_FILENO; }

bool platform_is_console(ConsoleHandle handle) { return isatty(handle) == 1; }

void platform_set_console_attribute(ConsoleHandle handle, std::uint16_t attribute) {
  if (!platform_is_console(handle)) return;
  const char* sequence = nullptr;
  if (attribute == console_attribute_highlight) sequence = "\x1b[96;104m";
  if (attribute == console_attribute_normal) sequence = "\x1b[97;40m";
  if (sequence == nullptr) return;
  std::fputs(sequence, stdout);
  std::fflush(stdout);
}

void platform_pause_seconds(unsigned seconds) {
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
}

void platform_make_directory(const char* path) { (void)mkdir(path, 0777); }

std::int64_t platform_stream_size(std::FILE* stream) {
  if (fseeko(stream, 0, SEEK_END) != 0) return -1;
  return static_cast<std::int64_t>(ftello(stream));
}

bool platform_seek(std::FILE* stream, std::int64_t offset) {
  return fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0;
}
