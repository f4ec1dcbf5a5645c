#include "commands/dump.h"

#include "cli/report.h"
#include "rom/rom_image.h"

void dump_portraits(const char* rom_path) {
  rom_open(rom_path);
  close_open_files();
}
