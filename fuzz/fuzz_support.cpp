#include "fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <string>

#include "cli/report.h"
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
