/*
 * Fits pictures, given singly or as folders, each to the slot its file name begins with, and ends
 * the process with the first refusal's status. Operands are taken in order; a folder's names are
 * gathered in the workspace's roster, sorted, then passed one by one to the step that also handles
 * a single picture. That step runs the fit through run_part, so a failure is tallied and the run
 * goes on. Slot claims last across operands, while the name list is refilled for each folder.
 */
#include "commands/fit_roster.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cli/program_lines.h"
#include "cli/report.h"
#include "commands/fit.h"
#include "workspace/workspace.h"

namespace {

struct Tally {
  int fitted;
  int refused;
  int passed;        // files of the folders not named as pictures
  // Stays 0 while nothing is refused, and so doubles as the exit status of a run without refusals.
  int first_status;  // of the first refusal
};

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool is_separator(char c) { return c == '/' || c == path_separator; }

// A path that ends in a separator gives an empty name, which slot_of_picture_name answers with -1.
const char* base_name(const char* path) {
  const char* name = path;
  for (const char* at = path; *at != '\0'; ++at) {
    if (is_separator(*at)) name = at + 1;
  }
  return name;
}

// The ending must be given in lower case, since only the name's letters are folded. A name that is
// nothing but the ending, such as ".png", does not match.
bool ends_with_ignoring_case(const char* name, const char* ending) {
  const std::size_t length = std::strlen(name), tail = std::strlen(ending);
  if (length <= tail) return false;
  for (std::size_t i = 0; i < tail; ++i) {
    char c = name[length - tail + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != ending[i]) return false;
  }
  return true;
}

bool named_as_picture(const char* name) {
  for (const char* ending : {".png", ".jpg", ".jpeg", ".bmp"}) {
    if (ends_with_ignoring_case(name, ending)) return true;
  }
  return false;
}

void count_refusal(Tally& tally, int status) {
  ++tally.refused;
  if (tally.first_status == 0) tally.first_status = status;
  if (program_lines_on()) program_line_refused(status);
}

// Carries fit_picture's two arguments through the single context pointer of run_part.
struct PictureJob {
  const char* path;
  int slot;
};

void fit_part(const void* context) {
  const auto* job = static_cast<const PictureJob*>(context);
  fit_picture(job->path, job->slot);
}

// One picture: its slot from its name, then the fit, whose failure ends only it.
void fit_one(const char* path, Tally& tally) {
  FitRoster& roster = workspace.fit_roster;
  const char* name = base_name(path);
  const int slot = slot_of_picture_name(path);
  // Both kinds of missing slot, -1 and -2, are reported as -1 here; the messages below tell them
  // apart.
  if (program_lines_on()) program_line_picture(path, slot < 0 ? -1 : slot);
  int status = ex_dataerr;
  if (slot == -1) {
    console_print("ERROR: %s is for no slot: name it for its slot, as 05.jpg or 05 Smith.jpg, or give the slot "
                  "after it: tvn /fit PICTURE NN\n",
                  path);
  } else if (slot == -2) {
    // Slot -2 means both characters were hex digits, so a character from 'a' up is a lower-case
    // letter: "bf.png" is reported as BF.
    console_print("ERROR: %s is for no slot: there is no slot %c%c, the slots run from 00 to A9\n", path,
                  name[0] >= 'a' ? name[0] - 'a' + 'A' : name[0], name[1] >= 'a' ? name[1] - 'a' + 'A' : name[1]);
  } else if (roster.taken_by[slot][0] != '\0') {
    console_print("ERROR: %s is for slot %02X, which %s took in this run: one picture a slot\n", path,
                  static_cast<unsigned>(slot), roster.taken_by[slot]);
  } else {
    const PictureJob job{path, slot};
    status = run_part(fit_part, &job);
    // The slot is claimed after success, so a refused picture leaves it to a later one. The path
    // is copied because roster.path is overwritten for the folder's next file.
    if (status == 0) std::snprintf(roster.taken_by[slot], sizeof roster.taken_by[slot], "%s", path);
  }
  if (status == 0) ++tally.fitted;
  else count_refusal(tally, status);
}

bool take_entry(const char* name) {
  FitRoster& roster = workspace.fit_roster;
  const std::size_t length = std::strlen(name) + 1;
  // Both limits are tested before anything is stored, and length includes the terminator. The flag
  // lets fit_folder tell a full roster from a path that could not be listed.
  if (roster.entries == folder_entry_capacity || roster.used + length > sizeof roster.names) {
    roster.overflow = true;
    return false;
  }
  roster.name_at[roster.entries++] = roster.used;
  std::memcpy(roster.names + roster.used, name, length);
  roster.used += static_cast<std::uint32_t>(length);
  return true;
}

// Names in the order of their bytes, but for '.', which comes before every
// other byte: "05.jpg" before "05 (1).jpg", so the plain name takes its slot.
int rank(unsigned char c) { return c == '.' ? 1 : c; }

bool comes_before(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) ++a, ++b;
  // At the first difference '.' ranks 1 and a space 32, so "05.jpg" precedes "05 (1).jpg"; a name
  // that ends there ranks 0 and precedes both.
  return rank(static_cast<unsigned char>(*a)) < rank(static_cast<unsigned char>(*b));
}

// The pictures of a folder, in the order of their names (comes_before): the
// same order on every system. Its other regular files are passed over and
// counted; a folder in it is left alone.
void fit_folder(const char* folder, Tally& tally) {
  FitRoster& roster = workspace.fit_roster;
  // The slot claims in taken_by are not reset, so two folders cannot both fill one slot.
  roster.entries = 0, roster.used = 0, roster.overflow = false;
  if (!platform_list_folder(folder, take_entry)) {
    if (roster.overflow) {
      console_print("ERROR: %s holds more than %d files: fit its pictures a part at a time\n", folder,
                    folder_entry_capacity);
      // A folder with too many entries counts as one refusal, and none of its pictures is fitted.
      count_refusal(tally, ex_dataerr);
    } else {
      fit_one(folder, tally);  // not a folder (a FIFO, a device): refused as the fit refuses it
    }
    return;
  }
  const char* names = roster.names;
  // Offsets into the name buffer are sorted, and the names themselves stay where they were copied.
  std::sort(roster.name_at, roster.name_at + roster.entries,
            [names](std::uint32_t a, std::uint32_t b) { return comes_before(names + a, names + b); });
  const std::size_t folder_length = std::strlen(folder);
  const bool has_separator = folder_length > 0 && is_separator(folder[folder_length - 1]);
  int pictures = 0;
  for (int i = 0; i < roster.entries; ++i) {
    const char* name = names + roster.name_at[i];
    const int length = std::snprintf(roster.path, sizeof roster.path, "%s%s%s", folder,
                                     has_separator ? "" : (path_separator == '/' ? "/" : "\\"), name);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof roster.path) continue;  // no path names it
    // Tested before the name, so a subfolder called "05.png" is neither fitted nor counted as
    // passed over.
    if (platform_examine_path(roster.path, nullptr) != path_regular) continue;
    if (!named_as_picture(name)) {
      ++tally.passed;
      continue;
    }
    // Counted before the fit, so a folder whose pictures are all refused does not also get the
    // message below.
    ++pictures;
    fit_one(roster.path, tally);
  }
  if (pictures == 0) {
    console_print("ERROR: %s holds no picture: no file in it is named as a PNG, a JPEG or a BMP\n", folder);
    count_refusal(tally, ex_noinput);
  }
}

}  // namespace

// Returns the slot, -1 when the name does not begin with a slot number, or -2 when the number is
// past the last slot. "1A-x.png" gives 1 * 16 + 10 = 26, while "1Ab.png" gives -1 because a letter
// follows the digits. Each character is read only after the one before it proved to be a digit, so
// a short name is not read past its end.
int slot_of_picture_name(const char* path) {
  const char* name = base_name(path);
  const int high = hex_digit(name[0]);
  const int low = high < 0 ? -1 : hex_digit(name[1]);
  if (low < 0) return -1;
  const char after = name[2];
  if (after != '\0' && after != '.' && after != ' ' && after != '(' && after != '-') return -1;
  const int slot = high * 16 + low;
  return slot < player_slot_count ? slot : -2;
}

void fit_pictures(const char* const* operands, int count) {
  Tally tally{0, 0, 0, 0};
  for (int i = 0; i < count; ++i) {
    const char* operand = operands[i];
    // Operand order matters: when two pictures name one slot, the first that fits keeps it.
    if (platform_examine_path(operand, nullptr) == path_special) fit_folder(operand, tally);
    else fit_one(operand, tally);
  }
  if (program_lines_on()) {
    program_line_fits(tally.fitted, tally.refused, tally.passed);
  } else {
    console_print("Fitted: %d picture%s, %d refused", tally.fitted, tally.fitted == 1 ? "" : "s", tally.refused);
    if (tally.passed > 0) {
      console_print(", %d other file%s passed over\n", tally.passed, tally.passed == 1 ? "" : "s");
    } else {
      console_print("\n");
    }
  }
  close_open_files();
  // Does not return; the status is 0 when no picture or folder was refused.
  end_process(static_cast<ExitStatus>(tally.first_status));
}
