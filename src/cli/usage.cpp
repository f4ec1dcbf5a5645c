/*
 * Prints the fixed console texts: the usage screen, the version line, a short example for a
 * display call, and the timed lines that come before a dump. The functions share no state and
 * return to their caller, so choosing an exit status is left to it.
 */
#include "cli/usage.h"

#include "cli/report.h"
#include "platform/platform.h"

void print_usage() {
  // The banner's version is part of this text, while print_version takes its own from TVN_VERSION;
  // the two are changed separately.
  console_print("* Torvane SNES 5bpp graphics converter v0.7.1b *\n");
  console_print("USEAGE: tvn [/insert|/dump|/display] [/faces|/names] [/m] [rom_name.sfc]\n\n");
  console_print("EXAMPLES:\n");
  console_print("tvn /display /faces rom_name.sfc\n");
  console_print("tvn /display /names /m rom_name.sfc\n");
  console_print("tvn /dump rom_name.sfc\n");
  console_print("tvn /insert rom_name.sfc (only after using /dump)\n");
  console_print("tvn /check rom_name.sfc (before /insert)\n");
  console_print("tvn /dump /png rom_name.sfc (PNG files; then /check /png and /insert /png)\n");
  console_print("tvn /sheet rom_name.sfc (every portrait on one picture: portraits.png)\n");
  console_print("tvn /insert /bps rom_name.sfc (a patch, rom_name.bps, in place of changing the image; or /ips)\n");
  console_print("tvn /fit photo.jpg 1A (any picture as portraits/1A.bmp for slot 1A, framed on the face; /png, "
                "/crop X,Y,W,H, /middle, /clear X,Y, /clear border, /dither)\n");
  console_print("tvn /fit roster (each picture in the folder roster to the slot its name begins with: 05.jpg, 05 Smith.png)\n");
  console_print("tvn /display /slots rom_name.sfc (each slot: what the image holds there, where, its 32 colours)\n");
  console_print("tvn /version (this program's version)\n");
}

// Adjacent literals are joined when compiled, so TVN_VERSION must be a string literal; it becomes
// part of the format, where a percent sign would start a conversion.
void print_version() { console_print("tvn " TVN_VERSION "\n"); }

void print_display_example() {
  console_print("EXAMPLE:\n");
  console_print("tvn /display /faces rom_name.sfc\n");
  console_print("tvn /display /names rom_name.sfc\n");
}

void dump_interlude() {
  console_print("    uses /m argument!");
  platform_pause_seconds(1);
  console_print("!");
  platform_pause_seconds(1);
  console_print("!");
  platform_pause_seconds(1);
  console_print("\n  it's not very effective...\n\n");
  platform_pause_seconds(2);
  // The line feed matters: the dump's progress text begins with a carriage return and would
  // otherwise overwrite this line.
  console_print("     dumping anyways\n");
}
