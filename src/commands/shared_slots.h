// Slots whose table addresses give bytes of the image another slot has too
// (the same offset, or ranges that overlap): one portrait shown for both, so
// one file may edit it, and the other's file is then a stale copy.
#pragma once

// Fills the workspace's SharedSlots from the portrait table: which slots
// inside the image overlap an earlier or a later one. Clears the edited and
// pending marks.
void find_shared_slots();

// The first earlier slot sharing bytes with slot, or -1.
int earlier_shared_slot(int slot);

// The last later slot sharing bytes with slot, or -1.
int last_later_shared_slot(int slot);

// The first earlier slot sharing bytes with slot whose file was marked as an
// edit (the SharedSlots' edited), or -1.
int earlier_edited_shared_slot(int slot);
