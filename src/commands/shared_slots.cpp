#include "commands/shared_slots.h"

#include <cstdint>

#include "rom/address_map.h"
#include "rom/rom_image.h"
#include "workspace/workspace.h"

namespace {

// The slot's offset when its bytes lie in the image, else 0.
std::uint32_t offset_inside(int slot) {
  const std::uint32_t offset = snes_to_rom_offset(workspace.portrait_table.entry[slot]);
  return offset != 0 && rom_contains(offset, portrait_data_size) ? offset : 0;
}

bool overlap(std::uint32_t a, std::uint32_t b) {
  return a != 0 && b != 0 && a < b + portrait_data_size && b < a + portrait_data_size;
}

}  // namespace

void find_shared_slots() {
  SharedSlots& shared = workspace.shared;
  std::uint32_t offset[player_slot_count];
  for (int slot = 0; slot < player_slot_count; ++slot) {
    offset[slot] = offset_inside(slot);
    shared.earlier[slot] = -1;
    shared.last_later[slot] = -1;
    shared.edited[slot] = false;
    shared.pending[slot] = false;
  }
  for (int later = 0; later < player_slot_count; ++later) {
    for (int slot = 0; slot < later; ++slot) {
      if (!overlap(offset[slot], offset[later])) continue;
      if (shared.earlier[later] < 0) shared.earlier[later] = static_cast<std::int16_t>(slot);
      shared.last_later[slot] = static_cast<std::int16_t>(later);
    }
  }
}

int earlier_shared_slot(int slot) { return workspace.shared.earlier[slot]; }

int last_later_shared_slot(int slot) { return workspace.shared.last_later[slot]; }

int earlier_edited_shared_slot(int slot) {
  const std::uint32_t offset = offset_inside(slot);
  for (int earlier = 0; earlier < slot; ++earlier) {
    if (workspace.shared.edited[earlier] && overlap(offset_inside(earlier), offset)) return earlier;
  }
  return -1;
}
