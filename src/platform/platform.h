// What differs between Windows and POSIX: the console handle and its colour
// attributes, whole-second pauses, directory creation and the path separator.
// platform_win32.cpp and platform_posix.cpp each implement every function here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#ifdef _WIN32
using ConsoleHandle = void*;  // the Win32 HANDLE of standard output
inline constexpr char path_separator = '\\';
#else
using ConsoleHandle = int;    // the file descriptor of standard output
inline constexpr char path_separator = '/';
#endif

#if defined(__GNUC__) || defined(__clang__)
#define TVN_PRINTF_FORMAT(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))
#else
#define TVN_PRINTF_FORMAT(fmt_index, first_arg)
#endif

// The console attributes the portrait listing uses (Windows character attributes).
inline constexpr std::uint16_t console_attribute_highlight = 0x9B;  // light cyan on light blue
inline constexpr std::uint16_t console_attribute_normal = 0x0F;     // bright white on black

// Makes the process safe to start files in, before anything is opened: the
// three standard streams are open (on the null device where they were not), so
// no ROM image or bitmap can be given a console stream's descriptor; on POSIX
// a write past a file-size limit fails as a write instead of killing the process.
// The browser build, which runs one command after another in one process,
// first zeroes the workspace, as a new process would find it.
void platform_process_setup();

// The standard output handle, taken as is with no check.
ConsoleHandle platform_console_handle();

// True when the handle is an interactive console (a terminal on POSIX).
bool platform_is_console(ConsoleHandle handle);

// Sets the colours of the text printed after it. Does nothing, and writes no
// byte, when the handle is not a console. Anything printed before must already
// have been flushed.
void platform_set_console_attribute(ConsoleHandle handle, std::uint16_t attribute);

// Holds up the whole process for the given number of seconds (the browser
// build: returns at once).
void platform_pause_seconds(unsigned seconds);

// Creates a directory with default permissions; the outcome is not reported.
void platform_make_directory(const char* path);

// Length in bytes of an open stream, measured by seeking to its end (64-bit);
// -1 when it cannot be measured (a pipe or a FIFO).
std::int64_t platform_stream_size(std::FILE* stream);

// Moves a stream to an absolute offset; returns false when the seek fails.
bool platform_seek(std::FILE* stream, std::int64_t offset);

// Opens an existing regular file (or a link to one) for reading and writing,
// as "rb+": null when it cannot be, and when path names anything else (a FIFO,
// a device, a socket, a folder), which is then never opened for writing.
std::FILE* platform_open_regular_file(const char* path);

// True when path (after links) is the very file open as stream.
bool platform_is_same_file(std::FILE* stream, const char* path);

// Creates and opens ("wb+") a new file in the folder of final_path, named
// final_path and a unique suffix, with the permissions a new file gets there;
// its name goes to name (capacity bytes). Null when it cannot.
std::FILE* platform_create_temporary_file(const char* final_path, char* name, std::size_t capacity);

// True when nothing is at path, or a regular file (after links): what a
// finished file may be renamed over.
bool platform_is_replaceable(const char* path);

// Renames from to to, replacing a file named to; false when it cannot.
bool platform_replace_file(const char* from, const char* to);
