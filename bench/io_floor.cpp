// The file I/O of a whole "/dump" or "/insert" and nothing else, through the
// standard library's streams: the opens, seeks, reads, writes and closes the
// two commands need, in the same order (the insert reads each slot's 1,744
// bytes before its bitmap, to compare the bitmap with them), with no
// conversion, no check and no console text. What the tool costs beyond this
// is its own work and its safety checks.
//
//   io_floor dump|insert rom_name.sfc     (in the folder of portraits/)
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr int slots = 170;
constexpr long bank_words = 0x8FAE9;
constexpr long offset_words = 0x8F995;
constexpr int portrait_bytes = 1744;

std::uint32_t table[slots];
unsigned char portrait[portrait_bytes];
unsigned char bitmap[8192];

std::uint32_t rom_offset(std::uint32_t address) {
  if (address >= 0x7E0000u && address <= 0x7FFFFFu) return 0;
  return ((address & 0x7F0000u) >> 1) | (address & 0x7FFFu);
}

// As the tool loads the table: one 2-byte read a word, bank words first.
void load_table(std::FILE* rom) {
  unsigned char word[2];
  std::fseek(rom, bank_words, SEEK_SET);
  for (auto& entry : table) {
    (void)std::fread(word, 2, 1, rom);
    entry = static_cast<std::uint32_t>(word[0] | word[1] << 8) << 16;
  }
  std::fseek(rom, offset_words, SEEK_SET);
  for (auto& entry : table) {
    (void)std::fread(word, 2, 1, rom);
    entry |= static_cast<std::uint32_t>(word[0] | word[1] << 8);
  }
}

void name_of(int slot, char* name) { std::snprintf(name, 32, "portraits/%02X.bmp", static_cast<unsigned>(slot)); }

void dump(std::FILE* rom) {
  mkdir("portraits", 0777);
  for (int slot = 0; slot < slots; ++slot) {
    const std::uint32_t offset = rom_offset(table[slot]);
    if (offset == 0) continue;
    std::fseek(rom, offset, SEEK_SET);
    (void)std::fread(portrait, 1, 1680, rom);
    (void)std::fread(portrait + 1680, 1, 64, rom);
    char name[32];
    name_of(slot, name);
    std::FILE* file = std::fopen(name, "wb+");
    if (file == nullptr) return;
    (void)std::fwrite(bitmap, 1, 54, file);
    (void)std::fwrite(bitmap, 1, 128, file);
    (void)std::fwrite(bitmap, 1, 2688, file);
    std::fclose(file);
  }
}

void insert(std::FILE* rom) {
  for (int slot = 0; slot < slots; ++slot) {
    const std::uint32_t offset = rom_offset(table[slot]);
    if (offset == 0) continue;
    std::fseek(rom, offset, SEEK_SET);
    (void)std::fread(portrait, 1, portrait_bytes, rom);
    char name[32];
    name_of(slot, name);
    std::FILE* file = std::fopen(name, "rb+");
    if (file == nullptr) return;
    (void)std::fread(bitmap, 1, sizeof bitmap, file);
    std::fclose(file);
    std::fseek(rom, offset, SEEK_SET);
    (void)std::fwrite(portrait, 1, 1680, rom);
    (void)std::fwrite(portrait + 1680, 1, 64, rom);
    std::fflush(rom);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 64;
  std::FILE* rom = std::fopen(argv[2], "rb+");
  if (rom == nullptr) return 66;
  std::fseek(rom, 0, SEEK_END);
  (void)std::ftell(rom);
  unsigned char identity[6];
  std::fseek(rom, 0x7FB0, SEEK_SET);
  (void)std::fread(identity, 1, 6, rom);
  load_table(rom);
  if (std::strcmp(argv[1], "dump") == 0) dump(rom);
  if (std::strcmp(argv[1], "insert") == 0) insert(rom);
  std::fclose(rom);
  return 0;
}
