#include "rom/address_tables.h"

#include <cstdint>
#include <cstring>

#include "cli/report.h"
#include "rom/address_map.h"
#include "rom/rom_image.h"
#include "workspace/little_endian.h"
#include "workspace/workspace.h"

static_assert(portrait_bank_words == portrait_offset_words + 2 * player_slot_count, "the bank words follow the offset words");
static_assert(rom_shortest_size == portrait_bank_words + 2 * player_slot_count, "an image holds the portrait tables");

namespace {

// Both word tables with one read; the bytes past the end of the image (count
// on) are not there.
struct TableBytes {
  std::uint8_t bytes[4 * player_slot_count];
  std::size_t count;
};

// Word i of the block as a 2-byte read of it would leave the read buffer:
// the bytes of it the image has replace what the buffer held.
std::uint32_t table_word(const TableBytes& table, std::size_t at) {
  for (std::size_t i = 0; i < 2 && at + i < table.count; ++i) workspace.table_word_buffer[i] = table.bytes[at + i];
  return load_le16(workspace.table_word_buffer);
}

std::size_t read_what_there_is(std::uint32_t offset, std::uint8_t* bytes, std::uint32_t length) {
  const std::int64_t got = rom_read_some_at(offset, bytes, length);
  return got < 0 ? 0 : static_cast<std::size_t>(got);
}

}  // namespace

void load_portrait_table() {
  TableBytes table{};
  table.count = read_what_there_is(portrait_offset_words, table.bytes, sizeof table.bytes);
  SnesAddress* entry = workspace.portrait_table.entry;
  constexpr std::size_t banks = 2 * player_slot_count;  // where the bank words start in the block
  for (std::size_t slot = 0; slot < player_slot_count; ++slot) entry[slot] = table_word(table, banks + 2 * slot) << 16;
  for (std::size_t slot = 0; slot < player_slot_count; ++slot) entry[slot] |= table_word(table, 2 * slot);
}

void load_name_table() {
  std::uint8_t bytes[4 * player_slot_count];
  SnesAddress* entry = workspace.name_table.entry;
  for (int slot = 0; slot < player_slot_count; ++slot) store_le32(&bytes[4 * slot], entry[slot]);
  (void)read_what_there_is(name_addresses, bytes, sizeof bytes);  // a read cut short keeps what the entries held
  for (int slot = 0; slot < player_slot_count; ++slot) entry[slot] = load_le32(&bytes[4 * slot]);
}

void open_portrait_image(const char* path, RomAccess access) {
  rom_open(path, access);
  load_portrait_table();
  for (const SnesAddress entry : workspace.portrait_table.entry) {
    const std::uint32_t offset = snes_to_rom_offset(entry);
    if (offset != 0 && rom_contains(offset, portrait_data_size)) return;
  }
  fail(ex_dataerr, "ERROR: %s holds none of the game's portraits: not a ROM image of Torvane TE (U)\n", path);
}
