// POSIX rendering of the console: a terminal stands for the Windows console,
// and the two colour attributes become ANSI SGR sequences on it. The browser
// build is this one too (Emscripten's POSIX), where the page runs the program
// again and again in one process: there each run starts from a zero workspace,
// and a pause returns at once (no one watches a console there).
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/platform.h"
#include "workspace/workspace.h"

void platform_process_setup() {
#ifdef __EMSCRIPTEN__
  workspace = Workspace{};
#endif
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
#ifdef __EMSCRIPTEN__
  (void)seconds;
#else
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
#endif
}

void platform_make_directory(const char* path) { (void)mkdir(path, 0777); }

std::int64_t platform_stream_size(std::FILE* stream) {
  if (fseeko(stream, 0, SEEK_END) != 0) return -1;
  return static_cast<std::int64_t>(ftello(stream));
}

bool platform_seek(std::FILE* stream, std::int64_t offset) {
  return fseeko(stream, static_cast<off_t>(offset), SEEK_SET) == 0;
}

std::FILE* platform_open_regular_file(const char* path) {
  // First for reading only, without waiting for a FIFO's writer, to see what
  // the path is; then for writing, and only the same regular file.
  const int probe = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (probe < 0) return nullptr;
  struct stat first {};
  const bool regular = fstat(probe, &first) == 0 && S_ISREG(first.st_mode);
  close(probe);
  if (!regular) return nullptr;
  const int fd = open(path, O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat second {};
  if (fstat(fd, &second) != 0 || !S_ISREG(second.st_mode) || second.st_dev != first.st_dev ||
      second.st_ino != first.st_ino || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    close(fd);
    return nullptr;
  }
  std::FILE* stream = fdopen(fd, "rb+");
  if (stream == nullptr) close(fd);
  return stream;
}

bool platform_is_same_file(std::FILE* stream, const char* path) {
  struct stat open_file {}, named {};
  if (stream == nullptr || fstat(fileno(stream), &open_file) != 0 || stat(path, &named) != 0) return false;
  return open_file.st_dev == named.st_dev && open_file.st_ino == named.st_ino;
}

// A name no file has (O_EXCL: never an existing file or link), made with the
// permissions the umask gives a new file, as the final file would have.
std::FILE* platform_create_temporary_file(const char* final_path, char* name, std::size_t capacity) {
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const int length = std::snprintf(name, capacity, "%s.%ld-%u", final_path, static_cast<long>(getpid()), attempt);
    if (length < 0 || static_cast<std::size_t>(length) >= capacity) return nullptr;
    const int fd = open(name, O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return nullptr;
    }
    std::FILE* stream = fdopen(fd, "wb+");
    if (stream == nullptr) {
      close(fd);
      unlink(name);
    }
    return stream;
  }
  return nullptr;
}

bool platform_is_replaceable(const char* path) {
  struct stat named {};
  if (stat(path, &named) != 0) return errno == ENOENT;
  return S_ISREG(named.st_mode);
}

bool platform_replace_file(const char* from, const char* to) { return std::rename(from, to) == 0; }
