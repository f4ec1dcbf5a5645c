// Windows rendering: the real console API through the toolchain's <windows.h>.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <io.h>

#include <cstdio>
#include <cstring>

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

bool platform_write_standard_output(const char* bytes, std::size_t length) {
  return std::fwrite(bytes, 1, length, stdout) == length && std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
}

// The console's own state: no byte to write, and nothing to report.
bool platform_set_console_attribute(ConsoleHandle handle, std::uint16_t attribute) {
  (void)SetConsoleTextAttribute(static_cast<HANDLE>(handle), attribute);
  return true;
}

void platform_pause_seconds(unsigned seconds) { Sleep(seconds * 1000); }

void platform_make_directory(const char* path) { (void)CreateDirectoryA(path, nullptr); }

static FileIdentity identity_of(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber, (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

static std::int64_t size_of(const BY_HANDLE_FILE_INFORMATION& info) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
}

static HANDLE handle_of(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

// Windows has no stat that names the file: the path is opened with no access
// at all (which reads no byte and waits for no one) to learn what it is.
PathKind platform_examine_path(const char* path, FileIdentity* identity, std::int64_t* size) {
  HANDLE probe = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (probe == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? path_missing : path_unknown;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  PathKind kind = path_special;
  if (GetFileType(probe) == FILE_TYPE_DISK && GetFileInformationByHandle(probe, &info) != 0 &&
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    kind = path_regular;
    if (identity != nullptr) *identity = identity_of(info);
    if (size != nullptr) *size = size_of(info);
  }
  CloseHandle(probe);
  return kind;
}

FileHandle platform_open_existing(const char* path, bool writable, FileIdentity* identity, std::int64_t* size) {
  if (platform_examine_path(path, nullptr) != path_regular) return no_file;
  const DWORD access = GENERIC_READ | (writable ? GENERIC_WRITE : 0);
  HANDLE file = CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return no_file;
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(file) != FILE_TYPE_DISK || GetFileInformationByHandle(file, &info) == 0 ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    CloseHandle(file);
    return no_file;
  }
  *identity = identity_of(info);
  *size = size_of(info);
  return reinterpret_cast<FileHandle>(file);
}

// Created only where no name is: the create looks at a symbolic link itself
// (FILE_FLAG_OPEN_REPARSE_POINT), so one whose target is missing is never
// followed to make that target.
FileHandle platform_open_for_rewrite(const char* path) {
  HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND) {
    file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  }
  return file == INVALID_HANDLE_VALUE ? no_file : reinterpret_cast<FileHandle>(file);
}

bool platform_set_size(FileHandle file, std::int64_t size) {
  LARGE_INTEGER end{};
  end.QuadPart = size;
  return SetFilePointerEx(handle_of(file), end, nullptr, FILE_BEGIN) != 0 && SetEndOfFile(handle_of(file)) != 0;
}

static OVERLAPPED at_offset(std::int64_t offset) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
  where.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
  return where;
}

// A disk file gives fewer bytes than asked only at its end.
std::int64_t platform_read_at(FileHandle file, std::int64_t offset, void* buffer, std::size_t length) {
  OVERLAPPED where = at_offset(offset);
  const DWORD part = static_cast<DWORD>(length > 0x40000000u ? 0x40000000u : length);
  DWORD got = 0;
  if (ReadFile(handle_of(file), buffer, part, &got, &where) == 0) return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  return static_cast<std::int64_t>(got);
}

bool platform_write_at(FileHandle file, std::int64_t offset, const void* buffer, std::size_t length) {
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < length) {
    OVERLAPPED where = at_offset(offset + static_cast<std::int64_t>(done));
    const DWORD part = static_cast<DWORD>(length - done > 0x40000000u ? 0x40000000u : length - done);
    DWORD put = 0;
    if (WriteFile(handle_of(file), bytes + done, part, &put, &where) == 0 || put == 0) return false;
    done += put;
  }
  return true;
}

bool platform_close(FileHandle file) { return CloseHandle(handle_of(file)) != 0; }

bool platform_sync_file(FileHandle file) { return FlushFileBuffers(handle_of(file)) != 0; }

// The console's Ctrl+C, Ctrl+Break and closing reach the process on a thread
// of their own. The temporary file is made with FILE_SHARE_DELETE, so that
// thread can delete it while it is open: it goes when the process's handle
// closes, as the process ends with the event's status (STATUS_CONTROL_C_EXIT,
// as for any console program ended so).
// While the main thread holds the signals back (platform_hold_signals) the
// handler waits for it to let go, and from then on the main thread holds
// nothing more: it stops at its next hold, and the handler goes on.
static const char* volatile removed_on_event = nullptr;
static void (*volatile flush_on_event)() = nullptr;
static volatile LONG holds = 0;
static volatile LONG ending = 0;

static BOOL WINAPI remove_and_end(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  InterlockedExchange(&ending, 1);
  while (InterlockedCompareExchange(&holds, 0, 0) > 0) Sleep(1);
  const char* path = removed_on_event;
  if (path != nullptr) (void)DeleteFileA(path);
  void (*flush)() = flush_on_event;
  if (flush != nullptr) flush();
  // As the console's own handler ends the process, but without the C
  // runtime's exit, which could wait for a lock the main thread holds.
  (void)TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
  return TRUE;
}

static void catch_console_events() {
  static bool installed = false;
  if (!installed) installed = SetConsoleCtrlHandler(remove_and_end, TRUE) != 0;
}

void platform_on_ending_signal(void (*flush)()) {
  flush_on_event = flush;
  catch_console_events();
}

void platform_hold_signals() {
  InterlockedIncrement(&holds);
  if (InterlockedCompareExchange(&ending, 0, 0) != 0) {  // the handler is ending the process
    InterlockedDecrement(&holds);
    for (;;) Sleep(INFINITE);
  }
}

void platform_release_signals() {
  if (InterlockedCompareExchange(&holds, 0, 0) > 0) InterlockedDecrement(&holds);
}

void platform_stop_if_asked(const char*, const char*) {}

FileHandle platform_create_temporary_file(const char* final_path, char* name, std::size_t capacity) {
  catch_console_events();
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const int length = std::snprintf(name, capacity, "%s.%lu-%u", final_path, GetCurrentProcessId(), attempt);
    if (length < 0 || static_cast<std::size_t>(length) >= capacity) return no_file;
    HANDLE file = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      removed_on_event = name;
      return reinterpret_cast<FileHandle>(file);
    }
    if (GetLastError() != ERROR_FILE_EXISTS) return no_file;
  }
  return no_file;
}

void platform_forget_on_signal() { removed_on_event = nullptr; }

bool platform_replace_file(const char* from, const char* to) {
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
}

NameMove platform_move_to_new_name(const char* from, const char* to) {
  if (MoveFileExA(from, to, 0) != 0) return name_moved;
  const DWORD error = GetLastError();
  return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ? name_taken : name_not_moved;
}

bool platform_remove_file(const char* path) { return DeleteFileA(path) != 0; }

bool platform_may_write(const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) == 0;
}

// The folder's name with "\\*" after it, as FindFirstFileA wants it.
bool platform_list_folder(const char* path, bool (*take)(const char* name)) {
  char pattern[MAX_PATH + 4];
  const std::size_t length = std::strlen(path);
  if (length + 3 > sizeof pattern) return false;
  std::memcpy(pattern, path, length);
  std::size_t end = length;
  if (end > 0 && pattern[end - 1] != '\\' && pattern[end - 1] != '/') pattern[end++] = '\\';
  pattern[end++] = '*';
  pattern[end] = '\0';
  WIN32_FIND_DATAA found{};
  HANDLE search = FindFirstFileA(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  bool whole = true;
  do {
    const char* name = found.cFileName;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    if (!take(name)) {
      whole = false;
      break;
    }
  } while (FindNextFileA(search, &found) != 0);
  if (whole && GetLastError() != ERROR_NO_MORE_FILES) whole = false;
  FindClose(search);
  return whole;
}
