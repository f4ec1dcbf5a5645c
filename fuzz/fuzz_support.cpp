#include "fuzz_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <string>

#include "bitmap/portrait_file.h"
#include "cli/report.h"
#include "gfx/palette.h"
#include "gfx/tile_codec.h"
#include "workspace/workspace.h"

// The fuzzers' own way to end "the process": back to the harness.
void end_process(ExitStatus status) { throw ToolExit{status}; }

int run_command(void (*command)(const char*), const char* path) {
  close_open_files();
  workspace = Workspace{};
  try {
    command(path);
  } catch (const ToolExit& exit) {
    close_open_files();
    return exit.status;
  }
  return -1;
}

static std::string scratch_folder;

void enter_scratch_folder() {
  if (!scratch_folder.empty()) return;
  std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  std::string folder = base + "/tvn-fuzz-XXXXXX";
  if (mkdtemp(folder.data()) == nullptr || chdir(folder.c_str()) != 0) std::abort();
  scratch_folder = folder;
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(scratch_folder, ignored);
  });
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
}

void write_whole_file(const std::string& path, const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
}

namespace {

PortraitFormat fuzzed_format = portrait_bmp;
bool dry_run_took_it = false;

void expect_released() {
  if (workspace.bitmap_file.is_open || workspace.bitmap_file.png.png != nullptr) __builtin_trap();
}

void read_and_encode(const char* path) {
  workspace.portrait_format = fuzzed_format;
  (void)read_portrait_file(path);
  for (const std::uint8_t pixel : workspace.pixel_block.bytes) {
    if (pixel >= palette_colour_count) __builtin_trap();  // every pixel has one of the game's 32 entries
  }
  expect_released();
  encode_portrait();
  bmp_palette_to_snes();
}

void check_only(const char* path) {
  workspace.portrait_format = fuzzed_format;
  workspace.dry_run = true;
  dry_run_took_it = read_portrait_file(path);
  expect_released();  // a refusal in a dry run closes the file too
  if (dry_run_took_it != (workspace.first_refusal == 0)) __builtin_trap();
}

}  // namespace

void fuzz_portrait_file(const std::uint8_t* data, std::size_t size, PortraitFormat format) {
  enter_scratch_folder();
  mkdir("portraits", 0777);
  const char* path = format == portrait_png ? "portraits/00.png" : "portraits/00.bmp";
  write_whole_file(path, data, size);
  fuzzed_format = format;
  const int status = run_command(read_and_encode, path);
  if (status != -1 && status != 65) __builtin_trap();  // a present file is either taken or refused as data
  if (run_command(check_only, path) != -1) __builtin_trap();
  if (dry_run_took_it != (status == -1)) __builtin_trap();
}
