#include "rom/address_tables.h"

#include <cstdint>
#include <cstdio>

#include "workspace/little_endian.h"
#include "workspace/workspace.h"

static std::uint32_t read_table_word() {
  (void)std::fread(workspace.table_word_buffer, 2, 1, workspace.rom.file);
  return load_le16(workspace.table_word_buffer);
}

void load_portrait_table() {
  SnesAddress* entry = workspace.portrait_table.entry;
  platform_seek(workspace.rom.file, portrait_bank_words);
  for (int slot = 0; slot < player_slot_count; ++slot) entry[slot] = read_table_word() << 16;
  platform_seek(workspace.rom.file, portrait_offset_words);
  for (int slot = 0; slot < player_slot_count; ++slot) entry[slot] |= read_table_word();
}

void load_name_table() {
  SnesAddress* entry = workspace.name_table.entry;
  platform_seek(workspace.rom.file, name_addresses);
  for (int slot = 0; slot < player_slot_count; ++slot) {
    std::uint8_t bytes[4];
    store_le32(bytes, entry[slot]);  // a read cut short keeps what the entry held
    (void)std::fread(bytes, 4, 1, workspace.rom.file);
    entry[slot] = load_le32(bytes);
  }
}
