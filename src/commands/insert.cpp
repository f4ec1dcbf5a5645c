#include "commands/insert.h"

#include "cli/report.h"
#include "rom/rom_image.h"

void insert_portraits(const char* rom_path) {
  rom_open(rom_path);
  close_open_files();
}
