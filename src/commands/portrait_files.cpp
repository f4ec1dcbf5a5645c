#include "commands/portrait_files.h"

#include <cstdio>

#include "workspace/workspace.h"

const char* portrait_file_name(int slot) {
  std::snprintf(workspace.portrait_name_buffer, sizeof workspace.portrait_name_buffer, "%s%c%02X.bmp",
                portrait_directory, path_separator, static_cast<unsigned>(slot & 0xFF));
  return workspace.portrait_name_buffer;
}
