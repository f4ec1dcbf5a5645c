#include "commands/shared_slots.h"

#include <algorithm>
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

// In offset order, each slot's bytes overlap exactly those of the slots just
// before it whose ranges reach past its start (every range is 1,744 bytes
// long), so one sort and a short look back find every pair.
void find_shared_slots() {
  SharedSlots& shared = workspace.shared;
  std::uint32_t offset[player_slot_count];
  int order[player_slot_count];
  int count = 0;
  for (int slot = 0; slot < player_slot_count; ++slot) {
    offset[slot] = offset_inside(slot);
    shared.earlier[slot] = -1;
    shared.last_later[slot] = -1;
    shared.edited[slot] = false;
    shared.pending[slot] = false;
    if (offset[slot] != 0) order[count++] = slot;
  }
  std::sort(order, order + count, [&](int a, int b) { return offset[a] < offset[b] || (offset[a] == offset[b] && a < b); });
  for (int i = 1; i < count; ++i) {
    for (int j = i - 1; j >= 0 && overlap(offset[order[j]], offset[order[i]]); --j) {
      const int low = std::min(order[i], order[j]), high = std::max(order[i], order[j]);
      if (shared.earlier[high] < 0 || low < shared.earlier[high]) shared.earlier[high] = static_cast<std::int16_t>(low);
      if (high > shared.last_later[low]) shared.last_later[low] = static_cast<std::int16_t>(high);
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
