#include "commands/portrait_files.h"

#include <cstring>

#include "bitmap/portrait_file.h"
#include "workspace/workspace.h"

// "portraits", the separator, two upper-case hex digits and the extension,
// put together by hand: the walks name a file per slot.
namespace {

const char* file_name(int slot, const char* extension, char* name) {
  static constexpr char hex[] = "0123456789ABCDEF";
  const std::size_t folder = std::strlen(portrait_directory);
  const std::size_t extension_length = std::strlen(extension);
  static_assert(sizeof workspace.portrait_name_buffer >= sizeof "portraits/00.png");
  std::memcpy(name, portrait_directory, folder);
  name[folder] = path_separator;
  name[folder + 1] = hex[(slot >> 4) & 0xF];
  name[folder + 2] = hex[slot & 0xF];
  std::memcpy(name + folder + 3, extension, extension_length + 1);
  return name;
}

}  // namespace

const char* portrait_file_name(int slot) {
  return file_name(slot, portrait_file_extension(), workspace.portrait_name_buffer);
}

const char* other_format_file_name(int slot, char* name) {
  return file_name(slot, workspace.portrait_format == portrait_png ? ".bmp" : ".png", name);
}
