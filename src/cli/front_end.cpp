#include "cli/front_end.h"

#include <cstring>

#include "cli/report.h"
#include "cli/usage.h"
#include "commands/dump.h"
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

// "/insert" ROM, "/insert" "/m" ROM, and the same two forms of "/check",
// "/dump" and "/sheet" (where "/m" changes nothing).
[[noreturn]] void run_portrait_command(int count, const char* const* argv, Command command,
                                       void (*before_m)()) {
  if (count == 2 && !is(argv[2], "/m")) {
    command(argv[2]);
    end_process(ex_ok);
  }
  if (count == 3 && is(argv[2], "/m")) {
    before_m();
    command(argv[3]);
    end_process(ex_ok);
  }
  missing_rom_name();
}

void switch_on_snes_addresses() { workspace.show_snes_addresses = true; }

void do_nothing() {}

// The switches right after the command word: "/png" (PNG portrait files) for
// "/dump", "/insert" and "/check", and for "/insert" one of "/ips" and "/bps"
// (a patch), in either order, each once. The rest of the command line is then
// read as if they were not there.
void take_switches(int& count, const char* const*& argv, bool patch_allowed) {
  for (;;) {
    if (count < 2) return;
    if (is(argv[2], "/png") && workspace.portrait_format != portrait_png) {
      workspace.portrait_format = portrait_png;
    } else if (patch_allowed && workspace.patch_format == patch_none && is(argv[2], "/ips")) {
      workspace.patch_format = patch_ips;
    } else if (patch_allowed && workspace.patch_format == patch_none && is(argv[2], "/bps")) {
      workspace.patch_format = patch_bps;
    } else {
      return;
    }
    --count;
    ++argv;  // argv[1] is not looked at again
  }
}

}  // namespace

void run_front_end(int argc, const char* const* argv) {
  platform_process_setup();
  console_setup();
  int count = argc - 1;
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
  if (is(command, "/sheet")) run_portrait_command(count, argv, write_contact_sheet, do_nothing);
  const bool portrait_command = is(command, "/insert") || is(command, "/check") || is(command, "/dump");
  if (portrait_command) take_switches(count, argv, is(command, "/insert"));
  if (is(command, "/insert")) run_portrait_command(count, argv, insert_portraits, switch_on_snes_addresses);
  if (is(command, "/check")) run_portrait_command(count, argv, check_portraits, switch_on_snes_addresses);
  if (is(command, "/dump")) run_portrait_command(count, argv, dump_portraits, dump_interlude);
  close_open_files();
  print_usage();
  end_process(ex_unavailable);
}
