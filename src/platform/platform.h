// What differs between Windows and POSIX: standard output's writes, the
// console handle and its colour attributes, whole-second pauses, directory
// creation, the path separator, files read and written at absolute offsets on
// the system's own calls, and the removal of a half-written output file when
// the process is interrupted.
// platform_win32.cpp and platform_posix.cpp each implement every function here.
#pragma once

#include <cstddef>
#include <cstdint>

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

// Writes length bytes to standard output: on POSIX with write(2), again after
// a short write or an interrupted call; on Windows through the C runtime's
// standard output (its text mode makes "\n" "\r\n"), flushed. False unless
// all were written.
bool platform_write_standard_output(const char* bytes, std::size_t length);

// Sets the colours of the text printed after it, on a console (the caller
// knows it is one); on POSIX its sequence is written like any text. Anything
// printed before must already have been written out. False when the sequence
// could not be written.
bool platform_set_console_attribute(ConsoleHandle handle, std::uint16_t attribute);

// Holds up the whole process for the given number of seconds (the browser
// build: returns at once).
void platform_pause_seconds(unsigned seconds);

// Creates a directory with default permissions; the outcome is not reported.
void platform_make_directory(const char* path);

// A file open on the platform's own calls: a POSIX descriptor, or a Win32
// HANDLE's value. Every read and write names its offset, so no call is spent
// moving a file position.
using FileHandle = std::intptr_t;
inline constexpr FileHandle no_file = -1;

// Which file a path names: device (volume) and file number. Two names are the
// same file when both agree.
struct FileIdentity {
  std::uint64_t volume;
  std::uint64_t index;
};

inline bool same_file(const FileIdentity& a, const FileIdentity& b) { return a.volume == b.volume && a.index == b.index; }

// What a path names, after links, learnt with one look (stat) and without
// opening it: nothing (it can be created), a regular file (its identity and
// size go to identity and size, either of which may be null), something else
// (a folder, a FIFO, a device, a socket), or a path that cannot be looked at
// (no search permission, a file as a folder).
enum PathKind { path_missing, path_regular, path_special, path_unknown };
PathKind platform_examine_path(const char* path, FileIdentity* identity, std::int64_t* size = nullptr);

// Opens the existing regular file at path for reading only or for reading and
// writing (never created, never cut). The path is examined
// first and anything but a regular file is never opened; once open, the file
// is confirmed to be the regular file examined. Its identity and size go to
// identity and size. no_file when it cannot be opened.
FileHandle platform_open_existing(const char* path, bool writable, FileIdentity* identity, std::int64_t* size);

// Opens path for reading and writing, created when no name is there (never
// through a symbolic link whose target is missing: no_file then) and never cut: the
// bytes of a file already there stay until they are written over, and the
// writer cuts the file to what it wrote only when it was longer
// (platform_set_size; bitmap/bitmap_file.cpp says why). no_file when it cannot
// be opened.
FileHandle platform_open_for_rewrite(const char* path);

// Cuts (or lengthens) the open file to size bytes; false when it cannot.
bool platform_set_size(FileHandle file, std::int64_t size);

// Reads up to length bytes at offset into buffer: how many it read (fewer at
// the end of the file; the rest of buffer is left as it was), -1 on an error.
std::int64_t platform_read_at(FileHandle file, std::int64_t offset, void* buffer, std::size_t length);

// Writes length bytes at offset; false unless all were written.
bool platform_write_at(FileHandle file, std::int64_t offset, const void* buffer, std::size_t length);

// Closes the file; false when the close reports a failure.
bool platform_close(FileHandle file);

// Has the system put what was written to the file on the disk (fsync);
// false when it cannot.
bool platform_sync_file(FileHandle file);

// Creates and opens for writing a new file in the folder of final_path, named
// final_path and a unique suffix, with the permissions a new file gets there;
// its name goes to name (capacity bytes), which must stay as it is until
// platform_forget_on_signal. no_file when it cannot. From its creation on, an
// interrupt, a termination or a hang-up (SIGINT, SIGTERM, SIGHUP; on Windows
// Ctrl+C, Ctrl+Break and the console's closing) removes it before the process
// ends with that signal's status.
FileHandle platform_create_temporary_file(const char* final_path, char* name, std::size_t capacity);

// The temporary file has been renamed or removed: a signal removes nothing.
void platform_forget_on_signal();

// Holds back the signals that end the process (those platform_create_
// temporary_file names) until the matching platform_release_signals: one that
// comes meanwhile ends the process only then, so that what is written between
// the two is written whole. Holds nest; only the outermost release lets a
// signal through.
void platform_hold_signals();
void platform_release_signals();

// Sets what a signal that ends the process does first, after removing the
// temporary file: flush writes out the console text still held (it must only
// make plain writes, as a signal handler may). Set once, as the console is
// set up; on POSIX the signals are caught from then on (but for those the
// process was started ignoring, or handles itself).
void platform_on_ending_signal(void (*flush)());

// For the tests of a signal that comes while a file is written: when the
// environment variable named (one name in a process: it is looked up once) holds exactly path, the process stops itself
// (SIGSTOP) there, the first time only, and goes on when continued (POSIX;
// nothing elsewhere).
void platform_stop_if_asked(const char* variable, const char* path);

// Renames from to to, replacing a file named to; false when it cannot.
bool platform_replace_file(const char* from, const char* to);

// Gives the file at from the new name to, which must not exist: never
// written over (POSIX: a hard link then the old name removed, where the file
// system has links; Windows: a move without replacing). name_taken when a
// file is already there, name_moved when done, name_not_moved when it cannot.
enum NameMove { name_moved, name_taken, name_not_moved };
NameMove platform_move_to_new_name(const char* from, const char* to);

// Removes the file at path; false when it cannot.
bool platform_remove_file(const char* path);

// True when the existing file at path may be opened for writing by this
// process (POSIX access(2); Windows: its read-only attribute is clear).
bool platform_may_write(const char* path);

// Calls take with the name of each entry of the folder at path (no path
// before it; "." and ".." left out), in the order the system gives them:
// false when the folder cannot be read (not a folder, no permission), or
// when take returned false, which stops the listing there.
bool platform_list_folder(const char* path, bool (*take)(const char* name));
