/*
 * Moves a file aside to a numbered name so that its path can be written anew, returning after a
 * move and ending the process when none succeeds.
 */
#include "commands/backup_name.h"

#include <cstdio>

#include "cli/console.h"
#include "cli/report.h"
#include "platform/platform.h"
#include "workspace/workspace.h"

void keep_under_backup_name(const char* path, const char* why, const char* why_kept, const char* before) {
  // The 16 extra bytes cover the longest suffix, ".~99999~" with 8 characters, and the terminator.
  char kept[sizeof workspace.portrait_name_buffer + 16];
  for (unsigned number = 1; number < 100000; ++number) {
    std::snprintf(kept, sizeof kept, "%s.~%u~", path, number);
    const NameMove move = platform_move_to_new_name(path, kept);
    if (move == name_taken) continue;
    if (move == name_not_moved) break;
    console_print("%sKept %s as %s: %s\n", before, path, kept, why);
    return;
  }
  fail(ex_cantcreat, "%sERROR: Cannot keep %s under a backup name; %s, so it is not written over\n", before, path,
       why_kept);
}
