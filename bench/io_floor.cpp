// The file I/O of a whole "/dump" or "/insert" and nothing else: the same
// calls as the tool, in the same order, on the system's own calls at absolute
// offsets. The image looked at (stat), opened and sized (fstat), its identity
// and its two table halves read; then for each ROM-resident slot, for the
// dump, the 1,744 bytes read, the bitmap's name looked at (stat), the bitmap
// opened, the earlier one there read in one read (the very bytes about to be
// written?), the new one written in one write (over the earlier one in
// place) and closed, and the other format's name looked at and, when a PNG
// is there, that file opened and read (does it show the same portrait?),
// or, for the insert (once the portraits folder is looked at), its 1,744
// bytes read, the bitmap's name looked at (is there a file?), the bitmap
// looked at, opened for reading, confirmed (fstat), read in one read and
// closed, the other format's file too when there; then the burst, which
// for the sample's own files makes no call (they change nothing, so no
// portrait is collected, nothing read again and nothing written; holding the
// signals makes no call). Standard output's calls too: the start-up look at the three
// standard streams, the two signals set aside, the question whether it is a
// terminal, the handler of the signals that end the process set (two calls a
// signal), and the console text's writes, 4 KB at a time, of as many bytes as
// the tool prints (their content is not made). No conversion and no test of
// what the calls return: what the tool costs beyond this is its own work.
//
// With "bare" the stat and fstat calls of the tool's safety checks are left
// out too, which shows what those checks cost.
//
//   io_floor dump|insert rom_name.sfc [bare]     (in the folder of portraits/)
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

constexpr int slots = 170;
constexpr long bank_words = 0x8FAE9;
constexpr long offset_words = 0x8F995;
constexpr int portrait_bytes = 1744;
constexpr int bitmap_bytes = 2870;  // a dumped bitmap: headers, 32-entry colour table, 48 x 56 pixels

std::uint32_t table[slots];
unsigned char table_bytes[(bank_words - offset_words) + 2 * slots];
unsigned char portrait[portrait_bytes];
unsigned char bitmap[8192];
unsigned char earlier[8192];
bool checks = true;  // make the stat and fstat calls of the tool's checks

// The console text: only its length, written as the tool writes it.
char console[4096];
std::size_t console_used = 0;

void print(std::size_t length) {
  while (length > 0) {
    if (console_used == sizeof console) {
      (void)write(STDOUT_FILENO, console, console_used);
      console_used = 0;
    }
    const std::size_t part = length < sizeof console - console_used ? length : sizeof console - console_used;
    console_used += part;
    length -= part;
  }
}

void end_console() {
  if (console_used > 0) (void)write(STDOUT_FILENO, console, console_used);
}

// The lengths of the tool's lines: "\rdumping: portraits/00.bmp", "\rDone." and
// its spaces and line end; "inserting portraits/00.bmp into ROM file location
// 0x0C0000" and its line end; "Cannot insert compressed portrait 0x00 at SNES
// memory location $7E0000" and its line end.
constexpr std::size_t dumping_line = 26;
constexpr std::size_t done_line = 27;
constexpr std::size_t inserting_line = 59;
constexpr std::size_t compressed_line = 71;

void look_at(const char* path) {
  struct stat status {};
  if (checks) (void)stat(path, &status);
}

void confirm(int file) {
  struct stat status {};
  if (checks) (void)fstat(file, &status);
}

// The other format's file of a slot, when it is there: looked at, opened,
// confirmed and read in one read, as the tool reads it to see whether it
// shows the same portrait (one file a slot).
void read_other(const char* other) {
  struct stat status {};
  if (stat(other, &status) != 0) return;
  look_at(other);
  const int file = open(other, O_RDONLY | O_CLOEXEC);
  if (file < 0) return;
  confirm(file);
  (void)pread(file, earlier, sizeof earlier, 0);
  close(file);
}

std::uint32_t rom_offset(std::uint32_t address) {
  if (address >= 0x7E0000u && address <= 0x7FFFFFu) return 0;
  return ((address & 0x7F0000u) >> 1) | (address & 0x7FFFu);
}

// The offset words and the bank words, which lie 340 bytes apart, in one read.
void load_table(int rom) {
  (void)pread(rom, table_bytes, sizeof table_bytes, offset_words);
  const unsigned char* offsets = table_bytes;
  const unsigned char* banks = table_bytes + (bank_words - offset_words);
  for (int slot = 0; slot < slots; ++slot) {
    table[slot] = static_cast<std::uint32_t>(banks[2 * slot] | banks[2 * slot + 1] << 8) << 16 |
                  static_cast<std::uint32_t>(offsets[2 * slot] | offsets[2 * slot + 1] << 8);
  }
}

void name_of(int slot, char* name, const char* extension = "bmp") {
  std::snprintf(name, 32, "portraits/%02X.%s", static_cast<unsigned>(slot), extension);
}

void dump(int rom) {
  mkdir("portraits", 0777);
  for (int slot = 0; slot < slots; ++slot) {
    const std::uint32_t offset = rom_offset(table[slot]);
    if (offset == 0) continue;
    char name[32];
    name_of(slot, name);
    (void)pread(rom, portrait, portrait_bytes, offset);
    look_at(name);
    const int file = open(name, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (file < 0) return;
    (void)pread(file, earlier, bitmap_bytes, 0);
    (void)pwrite(file, bitmap, bitmap_bytes, 0);
    close(file);
    print(dumping_line);
    name_of(slot, name, "png");
    read_other(name);
  }
  print(done_line);
}

void insert(int rom) {
  look_at("portraits");
  for (int slot = 0; slot < slots; ++slot) {
    const std::uint32_t offset = rom_offset(table[slot]);
    if (offset == 0) {
      print(compressed_line);
      continue;
    }
    (void)pread(rom, portrait, portrait_bytes, offset);
    char name[32], other[32];
    name_of(slot, name);
    name_of(slot, other, "png");
    look_at(name);
    look_at(name);
    const int file = open(name, O_RDONLY | O_CLOEXEC);
    if (file < 0) return;
    confirm(file);
    (void)pread(file, bitmap, sizeof bitmap, 0);
    close(file);
    read_other(other);
    print(inserting_line);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && !(argc == 4 && std::strcmp(argv[3], "bare") == 0)) return 64;
  checks = argc == 3;
  for (int fd = 0; fd <= 2; ++fd) (void)fcntl(fd, F_GETFD);
  (void)signal(SIGXFSZ, SIG_IGN);
  (void)signal(SIGPIPE, SIG_IGN);
  (void)isatty(STDOUT_FILENO);
  for (const int signal_number : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGXCPU,
                                  SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR, SIGSTKFLT}) {
    struct sigaction previous {};  // looked at, then the tool's handler set where none was (not the two ignored)
    (void)sigaction(signal_number, nullptr, &previous);
    if (previous.sa_handler == SIG_DFL) (void)sigaction(signal_number, &previous, nullptr);
  }
  look_at(argv[2]);
  const int rom = open(argv[2], O_RDWR | O_CLOEXEC);
  if (rom < 0) return 66;
  struct stat status {};
  (void)fstat(rom, &status);
  unsigned char identity[6];
  (void)pread(rom, identity, sizeof identity, 0x7FB0);
  load_table(rom);
  if (std::strcmp(argv[1], "dump") == 0) dump(rom);
  if (std::strcmp(argv[1], "insert") == 0) insert(rom);
  close(rom);
  end_console();
  return 0;
}
