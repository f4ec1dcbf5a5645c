#include "commands/portrait_files.h"

#include <cstdio>

#include "bitmap/portrait_file.h"
#include "workspace/workspace.h"

const char* portrait_file_name(int slot) {
  std::snprintf(workspace.portrait_name_buffer, sizeof workspace.portrait_name_buffer, "%s%c%02X%s",
                portrait_directory, path_separator, static_cast<unsigned>(slot & 0xFF), portrait_file_extension());
  return workspace.portrait_name_buffer;
}
