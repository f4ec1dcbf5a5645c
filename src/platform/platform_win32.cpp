// Windows rendering: the real console API through the toolchain's <windows.h>.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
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

std::FILE* platform_open_regular_file(const char* path) {
  std::FILE* stream = std::fopen(path, "rb+");
  if (stream == nullptr) return nullptr;
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  if (GetFileType(handle) != FILE_TYPE_DISK) {
    std::fclose(stream);
    return nullptr;
  }
  return stream;
}

bool platform_is_same_file(std::FILE* stream, const char* path) {
  if (stream == nullptr) return false;
  BY_HANDLE_FILE_INFORMATION open_file{}, named{};
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  if (GetFileInformationByHandle(handle, &open_file) == 0) return false;
  HANDLE other = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (other == INVALID_HANDLE_VALUE) return false;
  const bool got = GetFileInformationByHandle(other, &named) != 0;
  CloseHandle(other);
  return got && open_file.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
         open_file.nFileIndexHigh == named.nFileIndexHigh && open_file.nFileIndexLow == named.nFileIndexLow;
}

std::FILE* platform_create_temporary_file(const char* final_path, char* name, std::size_t capacity) {
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    const int length = std::snprintf(name, capacity, "%s.%lu-%u", final_path, GetCurrentProcessId(), attempt);
    if (length < 0 || static_cast<std::size_t>(length) >= capacity) return nullptr;
    const int fd = _open(name, _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return nullptr;
    }
    std::FILE* stream = _fdopen(fd, "wb+");
    if (stream == nullptr) {
      _close(fd);
      (void)std::remove(name);
    }
    return stream;
  }
  return nullptr;
}

bool platform_is_replaceable(const char* path) {
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return GetLastError() == ERROR_FILE_NOT_FOUND;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool platform_replace_file(const char* from, const char* to) {
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
}
