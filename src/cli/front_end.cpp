#include "cli/front_end.h"

#include <cstring>

#include "cli/program_lines.h"
#include "cli/report.h"
#include "cli/usage.h"
#include "commands/dump.h"
#include "commands/fit.h"
#include "commands/fit_roster.h"
#include "commands/insert.h"
#include "commands/listings.h"
#include "commands/sheet.h"
#include "platform/platform.h"
#include "workspace/workspace.h"

namespace {

using Command = void (*)(const char* rom_path);

bool is(const char* argument, const char* word) { return std::strcmp(argument, word) == 0; }

[[noreturn]] void missing_rom_name() { fail(ex_usage, "ERROR: must specify rom name\n"); }

// "/display" SETTING ROM  or  "/display" SETTING "/m" ROM
[[noreturn]] void run_display(int count, const char* const* argv) {
  if (count < 2) {
    print_display_example();
    end_process(ex_usage);
  }
  Command listing = nullptr;
  if (is(argv[2], "/faces")) listing = list_portrait_addresses;
  if (is(argv[2], "/names")) listing = list_name_addresses;
  if (is(argv[2], "/slots")) listing = list_slots;
  if (listing == nullptr) fail(ex_usage, "ERROR: invalid /display setting, must specify /faces or /names\n");
  if (listing == list_slots && count == 4 && is(argv[3], "/lines")) {  // the listing's form for programs
    start_program_lines();
    list_slot_records(argv[4]);
    end_process(ex_ok);
  }
  if (count == 3 && !is(argv[3], "/m")) {
    listing(argv[3]);
    end_process(ex_ok);
  }
  if (count == 4 && is(argv[3], "/m")) {
    workspace.show_snes_addresses = true;
    listing(argv[4]);
    end_process(ex_ok);
  }
  missing_rom_name();
}

// The switches a portrait command takes between its word and the ROM name.
enum SwitchSet : unsigned { takes_m = 1, takes_png = 2, takes_patch = 4, takes_lines = 8 };

// Takes one switch into the workspace. Unknown to the command, or "/m" twice:
// the command line's own error; "/png", "/ips" or "/bps" twice, or both patch
// formats: a line naming the switch.
void take_switch(const char* word, unsigned takes, bool& snes) {
  if ((takes & takes_m) != 0 && is(word, "/m")) {
    if (snes) missing_rom_name();
    snes = true;
    return;
  }
  if ((takes & takes_png) != 0 && is(word, "/png")) {
    if (workspace.portrait_format == portrait_png) fail(ex_usage, "ERROR: %s given twice\n", word);
    workspace.portrait_format = portrait_png;
    return;
  }
  if ((takes & takes_lines) != 0 && is(word, "/lines")) {
    if (program_lines_on()) fail(ex_usage, "ERROR: %s given twice\n", word);
    start_program_lines();
    return;
  }
  const bool ips = is(word, "/ips"), bps = is(word, "/bps");
  if ((takes & takes_patch) == 0 || (!ips && !bps)) missing_rom_name();
  const PatchFormat format = ips ? patch_ips : patch_bps;
  if (workspace.patch_format == format) fail(ex_usage, "ERROR: %s given twice\n", word);
  if (workspace.patch_format != patch_none) {
    fail(ex_usage, "ERROR: %s cannot go with %s: a patch is IPS or BPS, choose one\n", word, ips ? "/bps" : "/ips");
  }
  workspace.patch_format = format;
}

// True when word is a switch of the command that has not been given yet.
bool is_new_switch(const char* word, unsigned takes) {
  if ((takes & takes_png) != 0 && is(word, "/png")) return workspace.portrait_format != portrait_png;
  if ((takes & takes_lines) != 0 && is(word, "/lines")) return !program_lines_on();
  if ((takes & takes_patch) != 0 && (is(word, "/ips") || is(word, "/bps"))) return workspace.patch_format == patch_none;
  return false;
}

// The command word, its switches in any order, each once, and the ROM name
// last: "/insert" ROM, "/insert" "/m" ROM, "/insert" "/png" "/bps" "/m" ROM...
// As in the forms without switches, the ROM name after "/m" is taken as it
// is, even "/m"; without "/m" a lone "/m" (or a switch not yet given) in the
// ROM name's place leaves the command line without one. before_m runs for
// "/m" just before the command: it switches SNES addresses on, or shows the
// dump's interlude.
[[noreturn]] void run_portrait_command(int count, const char* const* argv, Command command, unsigned takes,
                                       void (*before_m)()) {
  if (count < 2) missing_rom_name();
  bool snes = false;
  for (int i = 2; i < count; ++i) take_switch(argv[i], takes, snes);
  const char* rom_path = argv[count];
  if (!snes && (is(rom_path, "/m") || is_new_switch(rom_path, takes))) missing_rom_name();
  if (snes) before_m();
  command(rom_path);
  end_process(ex_ok);
}

[[noreturn]] void fit_usage() {
  fail(ex_usage,
       "ERROR: must specify a picture and a slot: tvn /fit [/png] [/crop X,Y,W,H | /middle] "
       "[/clear X,Y[,TOLERANCE]]... [/clear border[,TOLERANCE]] [/dither] PICTURE NN\n");
}

// Whole numbers separated by commas, at most most of them, each of at most
// nine digits, into values: how many there were, or -1 for anything else.
int parse_numbers(const char* text, std::int64_t* values, int most) {
  int count = 0;
  const char* at = text;
  while (count < most) {
    int digits = 0;
    std::int64_t value = 0;
    while (*at >= '0' && *at <= '9' && digits < 10) value = value * 10 + (*at++ - '0'), ++digits;
    if (digits == 0 || digits > 9) return -1;
    values[count++] = value;
    if (*at == '\0') return count;
    if (*at++ != ',') return -1;
  }
  return -1;
}

// Two hex digits (one will do), 00 to A9: -1 for anything else.
int parse_slot(const char* text) {
  int value = 0, digits = 0;
  for (const char* at = text; *at != '\0'; ++at, ++digits) {
    const char c = *at;
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (digit < 0 || digits == 2) return -1;
    value = value * 16 + digit;
  }
  return digits == 0 || value >= player_slot_count ? -1 : value;
}

// One /clear: X,Y[,TOLERANCE], a point of its own fill, or
// border[,TOLERANCE], the background touching the picture's border.
void take_clear(const char* value) {
  FitRequest& request = workspace.fit_request;
  const bool border = std::strncmp(value, "border", 6) == 0 && (value[6] == '\0' || value[6] == ',');
  std::int64_t values[3] = {0, 0, fit_clear_tolerance};
  const int given = border ? (value[6] == '\0' ? 1 : parse_numbers(value + 7, values + 2, 1) + 1)
                           : parse_numbers(value, values, 3);
  if ((border ? given < 1 : given < 2) || values[2] > 100) {
    fail(ex_usage,
         "ERROR: /clear takes X,Y, X,Y,TOLERANCE, border or border,TOLERANCE: whole numbers, the tolerance 0 to "
         "100\n");
  }
  if (border) {
    if (request.clear_border) fail(ex_usage, "ERROR: /clear border given twice\n");
    request.clear_border = true;
    request.border_tolerance = static_cast<int>(values[2]);
  } else {
    if (request.clear_count == fit_clear_limit) {
      fail(ex_usage, "ERROR: /clear given more than %d times: each point is its own fill\n", fit_clear_limit);
    }
    request.clear[request.clear_count++] = {values[0], values[1], static_cast<int>(values[2])};
  }
  request.clear_given = true;
}

[[noreturn]] void unknown_fit_switch(const char* word) {
  fail(ex_usage,
       "ERROR: /fit does not take %s: its switches are /png, /crop X,Y,W,H, /middle, /clear X,Y[,TOLERANCE] "
       "(or border[,TOLERANCE]) and /dither, before the picture and the slot\n",
       word);
}

// The value of the switch at argv[i] ("" when the pictures begin after it), i moved onto it.
const char* switch_value(const char* const* argv, int& i, int end) { return i + 1 < end ? argv[++i] : ""; }

// A switch given twice is refused with a line naming it.
void take_once(bool& given, const char* word) {
  if (given) fail(ex_usage, "ERROR: %s given twice\n", word);
  given = true;
}

// One of /fit's switches at argv[i], its value (if it takes one) the next
// argument before end: taken into the workspace, i left on its last argument.
// False when argv[i] is none of them. A new switch is one more branch here.
bool take_fit_switch(const char* const* argv, int& i, int end) {
  FitRequest& request = workspace.fit_request;
  const char* word = argv[i];
  if (is(word, "/lines")) {  // the answer's form for programs
    if (program_lines_on()) fail(ex_usage, "ERROR: %s given twice\n", word);
    start_program_lines();
    return true;
  }
  if (is(word, "/png")) {
    if (workspace.portrait_format == portrait_png) fail(ex_usage, "ERROR: %s given twice\n", word);
    workspace.portrait_format = portrait_png;
    return true;
  }
  if (is(word, "/dither")) {
    take_once(request.dither, word);
    return true;
  }
  if (is(word, "/middle")) {
    take_once(request.middle, word);
    return true;
  }
  if (is(word, "/crop")) {
    take_once(request.crop_given, word);
    if (parse_numbers(switch_value(argv, i, end), request.crop, 4) != 4 || request.crop[2] == 0 || request.crop[3] == 0) {
      fail(ex_usage, "ERROR: /crop takes X,Y,W,H: four whole numbers, the width and height above 0\n");
    }
    return true;
  }
  if (is(word, "/clear")) {  // as often as needed
    take_clear(switch_value(argv, i, end));
    return true;
  }
  return false;
}

// The last argument of a /fit as the slot of the form PICTURE NN: a slot's
// number, or a word that names nothing and looks like a mistyped one (no
// extension, no folder): both end with the picture and the slot.
bool ends_with_slot(int count, const char* const* argv) {
  const char* last = argv[count];
  if (parse_slot(last) >= 0) return true;
  if (count < 3 || std::strlen(last) > 3 || std::strpbrk(last, "./\\") != nullptr) return false;
  return platform_examine_path(last, nullptr) == path_missing;
}

// "/fit", its switches in any order, each once (/clear as often as needed),
// then either the picture and the slot, always the last two (a picture's path
// may start with "/"), or pictures and folders, each picture to the slot its
// name begins with (commands/fit_roster.h). There the switches come first:
// the first argument that is none of them begins the pictures, unless it
// starts with "/" and names nothing (a mistyped switch).
[[noreturn]] void run_fit(int count, const char* const* argv) {
  if (count < 2) fit_usage();
  if (ends_with_slot(count, argv)) {
    if (count < 3) fit_usage();
    const int switches_end = count - 1;  // argv[count - 1] is the picture
    for (int i = 2; i < switches_end; ++i) {
      if (!take_fit_switch(argv, i, switches_end)) unknown_fit_switch(argv[i]);
    }
    const int slot = parse_slot(argv[count]);
    if (slot < 0) {
      fail(ex_usage, "ERROR: %s is not a slot: give its number in hex, 00 to A9 (one digit will do: 5 is 05)\n",
           argv[count]);
    }
    fit_picture(argv[count - 1], slot);
    end_process(ex_ok);
  }
  int first = 2;
  for (; first <= count; ++first) {
    if (take_fit_switch(argv, first, count + 1)) continue;
    if (argv[first][0] == '/' && platform_examine_path(argv[first], nullptr) == path_missing) {
      unknown_fit_switch(argv[first]);
    }
    break;
  }
  if (first > count) fit_usage();
  // One picture whose name gives no slot: the slot is what is missing.
  if (first == count && platform_examine_path(argv[first], nullptr) != path_special &&
      slot_of_picture_name(argv[first]) < 0) {
    fit_usage();
  }
  fit_pictures(argv + first, count + 1 - first);
}

void switch_on_snes_addresses() { workspace.show_snes_addresses = true; }

void do_nothing() {}

}  // namespace

void run_front_end(int argc, const char* const* argv) {
  platform_process_setup();
  console_setup();
  const int count = argc - 1;
  if (count < 1) {
    print_usage();
    end_process(ex_usage);
  }
  const char* command = argv[1];
  if (is(command, "/version")) {
    if (count != 1) print_usage();  // "/version" takes nothing after it
    else print_version();
    end_process(count == 1 ? ex_ok : ex_usage);
  }
  if (is(command, "/display")) run_display(count, argv);
  if (is(command, "/sheet")) run_portrait_command(count, argv, write_contact_sheet, takes_m, do_nothing);
  if (is(command, "/insert")) {
    run_portrait_command(count, argv, insert_portraits, takes_m | takes_png | takes_patch, switch_on_snes_addresses);
  }
  if (is(command, "/check")) run_portrait_command(count, argv, check_portraits, takes_m | takes_png | takes_lines,
                                                     switch_on_snes_addresses);
  if (is(command, "/fit")) run_fit(count, argv);
  if (is(command, "/dump")) run_portrait_command(count, argv, dump_portraits, takes_m | takes_png, dump_interlude);
  close_open_files();
  print_usage();
  end_process(ex_unavailable);
}
