// POSIX rendering of the console: a terminal stands for the Windows console,
// and the two colour attributes become ANSI SGR sequences on it. The browser
// build is this one too (Emscripten's POSIX), where the page runs the program
// again and again in one process: there each run starts from a zero workspace,
// and a pause returns at once (no one watches a console there).
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/platform.h"
#include "workspace/workspace.h"

void platform_process_setup() {
#ifdef __EMSCRIPTEN__
  clear_workspace();
#endif
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int null_fd = open("/dev/null", O_RDWR);  // the lowest free descriptor: this one
    if (null_fd > 2) close(null_fd);
  }
  (void)signal(SIGXFSZ, SIG_IGN);
  // A closed pipe on standard output makes its writes fail (and the command
  // end with 74), not the process die part-way through a command.
  (void)signal(SIGPIPE, SIG_IGN);
}

ConsoleHandle platform_console_handle() { return STDOUT_FILENO; }

bool platform_is_console(ConsoleHandle handle) { return isatty(handle) == 1; }

bool platform_write_standard_output(const char* bytes, std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    const ssize_t put = write(STDOUT_FILENO, bytes + done, length - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

bool platform_set_console_attribute(ConsoleHandle, std::uint16_t attribute) {
  const char* sequence = nullptr;
  if (attribute == console_attribute_highlight) sequence = "\x1b[96;104m";
  if (attribute == console_attribute_normal) sequence = "\x1b[97;40m";
  return sequence == nullptr || platform_write_standard_output(sequence, std::strlen(sequence));
}

void platform_pause_seconds(unsigned seconds) {
#ifdef __EMSCRIPTEN__
  (void)seconds;
#else
  // sleep() ends early when a signal is caught: the rest is slept again.
  while (seconds > 0) seconds = sleep(seconds);
#endif
}

void platform_make_directory(const char* path) { (void)mkdir(path, 0777); }

static FileIdentity identity_of(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

PathKind platform_examine_path(const char* path, FileIdentity* identity, std::int64_t* size) {
  struct stat status {};
  if (stat(path, &status) != 0) return errno == ENOENT ? path_missing : path_unknown;
  if (!S_ISREG(status.st_mode)) return path_special;
  if (identity != nullptr) *identity = identity_of(status);
  if (size != nullptr) *size = static_cast<std::int64_t>(status.st_size);
  return path_regular;
}

// O_NONBLOCK: should the path become a FIFO between the look and the open, the
// open does not wait for its writer; on a regular file it changes nothing.
FileHandle platform_open_existing(const char* path, bool writable, FileIdentity* identity, std::int64_t* size) {
  FileIdentity examined{};
  if (platform_examine_path(path, &examined) != path_regular) return no_file;
  const int fd = open(path, (writable ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return no_file;
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || !same_file(identity_of(status), examined)) {
    close(fd);
    return no_file;
  }
  *identity = examined;
  *size = static_cast<std::int64_t>(status.st_size);
  return fd;
}

// Created only where no name is (O_EXCL): a symbolic link whose target is
// missing is never followed to make that target, wherever it points.
FileHandle platform_open_for_rewrite(const char* path) {
  constexpr int flags = O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = open(path, flags);
  if (fd < 0 && errno == ENOENT) fd = open(path, flags | O_CREAT | O_EXCL, 0666);
  return fd < 0 ? no_file : fd;
}

bool platform_set_size(FileHandle file, std::int64_t size) {
  return ftruncate(static_cast<int>(file), static_cast<off_t>(size)) == 0;
}

// A regular file gives fewer bytes than asked only at its end (no signal the
// tool catches returns to an interrupted read), so one call is enough.
std::int64_t platform_read_at(FileHandle file, std::int64_t offset, void* buffer, std::size_t length) {
  for (;;) {
    const ssize_t got = pread(static_cast<int>(file), buffer, length, static_cast<off_t>(offset));
    if (got >= 0) return static_cast<std::int64_t>(got);
    if (errno != EINTR) return -1;
  }
}

bool platform_write_at(FileHandle file, std::int64_t offset, const void* buffer, std::size_t length) {
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < length) {
    const ssize_t put = pwrite(static_cast<int>(file), bytes + done, length - done, static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

bool platform_close(FileHandle file) { return close(static_cast<int>(file)) == 0; }

bool platform_sync_file(FileHandle file) { return fsync(static_cast<int>(file)) == 0; }

// Every signal that a process may be sent and that ends it by default, but
// for the faults a program's own error raises (SIGSEGV, SIGBUS, SIGILL,
// SIGFPE, SIGABRT, SIGSYS, SIGTRAP), which are left as they are.
static constexpr int ending_signals[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// The browser build has no signals to end it: nothing to remove or hold then.
#ifdef __EMSCRIPTEN__
static void remove_on_signal(const char*) {}
void platform_forget_on_signal() {}
void platform_hold_signals() {}
void platform_release_signals() {}
void platform_on_ending_signal(void (*)()) {}
void platform_stop_if_asked(const char*, const char*) {}
static void stop_when_asked() {}
#else
// The signal handler may only read what it is given, and only unlink(2),
// write(2) (in flush), signal(2) and raise(3) are called in it: all safe in a
// handler. While the signals are held (platform_hold_signals) it only notes
// the signal, and the release ends the process with it: a hold costs no call
// to the system.
static const char* volatile removed_on_signal = nullptr;
static void (*volatile flush_on_signal)() = nullptr;
static volatile sig_atomic_t holds = 0;
static volatile sig_atomic_t held_signal = 0;

static void end_with(int signal_number) {
  const char* path = removed_on_signal;
  if (path != nullptr) (void)unlink(path);
  void (*flush)() = flush_on_signal;
  if (flush != nullptr) flush();
  (void)signal(signal_number, SIG_DFL);
  (void)raise(signal_number);  // delivered once the handler returns: the process ends with the signal's status
}

static void remove_and_end(int signal_number) {
  if (holds > 0) {
    if (held_signal == 0) held_signal = signal_number;
    return;
  }
  end_with(signal_number);
}

// SA_RESTART: a call the handler interrupts while the signals are held goes
// on as if it had not come.
static void catch_ending_signals() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action {};
  action.sa_handler = remove_and_end;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : ending_signals) {
    struct sigaction previous {};
    // A signal ignored when the tool started (a background job's SIGINT and
    // SIGQUIT, nohup's SIGHUP) or by the tool itself (SIGPIPE, SIGXFSZ: a
    // failed write is reported) stays ignored, and one the process already
    // handles (a fuzzer's SIGALRM for its time limit) keeps its handler:
    // looked at first, so that not even for a moment is it caught.
    if (sigaction(signal_number, nullptr, &previous) != 0 || previous.sa_handler != SIG_DFL) continue;
    (void)sigaction(signal_number, &action, nullptr);
  }
}

static void remove_on_signal(const char* path) {
  removed_on_signal = path;
  catch_ending_signals();
}

void platform_forget_on_signal() { removed_on_signal = nullptr; }

void platform_on_ending_signal(void (*flush)()) {
  flush_on_signal = flush;
  catch_ending_signals();
}

void platform_hold_signals() { holds = holds + 1; }

void platform_release_signals() {
  if (holds == 0) return;
  holds = holds - 1;
  const int signal_number = held_signal;
  if (holds == 0 && signal_number != 0) end_with(signal_number);
}

void platform_stop_if_asked(const char* variable, const char* path) {
  static bool stopped = false;  // once: the test's shell continues it once
  static const char* looked_up = nullptr;  // the variable last looked up, not again for every file
  static const char* asked = nullptr;
  if (looked_up != variable) asked = std::getenv(variable), looked_up = variable;
  if (stopped || asked == nullptr || std::strcmp(asked, path) != 0) return;
  stopped = true;
  (void)raise(SIGSTOP);
}

// For the tests of a signal that comes while the file is staged: with
// TVN_STOP_WHEN_STAGED set in its environment the process stops itself
// (SIGSTOP) once the file exists and the handler knows it, and goes on when
// continued, the signals sent meanwhile waiting until the mask is restored.
static void stop_when_asked() {
  if (std::getenv("TVN_STOP_WHEN_STAGED") != nullptr) (void)raise(SIGSTOP);
}
#endif

// A name no file has (O_EXCL: never an existing file or link), made with the
// permissions the umask gives a new file, as the final file would have. The
// ending signals wait while it is made and its name handed to the handler, so
// none can come between the two.
FileHandle platform_create_temporary_file(const char* final_path, char* name, std::size_t capacity) {
  sigset_t ending {}, before {};
  sigemptyset(&ending);
  for (const int signal_number : ending_signals) sigaddset(&ending, signal_number);
  (void)sigprocmask(SIG_BLOCK, &ending, &before);
  int fd = -1;
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const int length = std::snprintf(name, capacity, "%s.%ld-%u", final_path, static_cast<long>(getpid()), attempt);
    if (length < 0 || static_cast<std::size_t>(length) >= capacity) break;
    fd = open(name, O_RDWR | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd >= 0) {
      remove_on_signal(name);
      stop_when_asked();
      break;
    }
    if (errno != EEXIST) break;
  }
  (void)sigprocmask(SIG_SETMASK, &before, nullptr);
  return fd < 0 ? no_file : fd;
}

bool platform_replace_file(const char* from, const char* to) { return std::rename(from, to) == 0; }

// A file system without hard links (FAT, some network and in-memory ones)
// gets a rename once the new name is seen to be free.
NameMove platform_move_to_new_name(const char* from, const char* to) {
  if (link(from, to) == 0) return unlink(from) == 0 ? name_moved : name_not_moved;
  if (errno == EEXIST) return name_taken;
  struct stat status {};
  if (lstat(to, &status) == 0) return name_taken;
  if (errno != ENOENT) return name_not_moved;
  return std::rename(from, to) == 0 ? name_moved : name_not_moved;
}

bool platform_remove_file(const char* path) { return unlink(path) == 0; }

bool platform_may_write(const char* path) { return access(path, W_OK) == 0; }

bool platform_list_folder(const char* path, bool (*take)(const char* name)) {
  DIR* folder = opendir(path);
  if (folder == nullptr) return false;
  bool whole = true;
  for (;;) {
    errno = 0;  // readdir's end and its failure differ only here
    const dirent* entry = readdir(folder);
    if (entry == nullptr) {
      whole = errno == 0;
      break;
    }
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    if (!take(name)) {
      whole = false;
      break;
    }
  }
  (void)closedir(folder);
  return whole;
}
