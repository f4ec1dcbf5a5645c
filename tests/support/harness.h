// Running the built tool as a user would: in a fresh temporary directory, with
// its standard output captured from a pipe or from a pseudo-terminal.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "rom_builder.h"

namespace harness {

// A fresh directory under the system's temporary folder, removed afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

struct RunOptions {
  bool terminal = false;        // run on a pseudo-terminal instead of a pipe
  bool unprivileged = false;    // drop to the nobody user when running as root
  // A bash command line that starts the tool as a user's shell would, "$@"
  // standing for the tool and its arguments: 'ulimit -f 2; exec "$@"' or
  // 'exec "$@" >&-'. Empty: the tool is started directly.
  std::string shell;
  int timeout_seconds = 60;
};

struct RunResult {
  std::string out;   // standard output, with the Windows build's CRLF line ends read back as "\n"; on a
                     // terminal, the Windows build's console as Wine draws it, read back as the POSIX
                     // build's text and colour sequences
  std::string raw_out;  // every byte written to standard output
  std::string err;   // every byte written to standard error (empty on a terminal)
  int status = -1;   // exit status, or -1 when the process was killed
  int signal = 0;
  double seconds = 0;  // how long the process ran
  // Each piece of standard output as it arrived, with its arrival time in
  // seconds from the start: shows when text reached the console.
  std::vector<std::pair<double, std::string>> arrivals;
};

// The tool under test is build/tvn unless the environment names another:
//   TVN_TOOL           the program (for example build-windows/tvn.exe)
//   TVN_TOOL_LAUNCHER  a program that runs it (for example Wine's loader)
//   TVN_TOOL_PLATFORM  "windows" when its console text and names follow
//                      Windows conventions (CRLF line ends, backslashes)
bool windows_tool();

// Skips a test that rests on POSIX-only means (a pseudo-terminal, another
// user, a file-size limit) when the tool under test is the Windows build.
#define SKIP_FOR_WINDOWS_TOOL(why)                                                   \
  do {                                                                                \
    if (::harness::windows_tool()) GTEST_SKIP() << "not for the Windows build: " << why; \
  } while (0)

// Runs the tool with the arguments (program name excluded) in directory cwd.
RunResult run_tool(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                   const RunOptions& options = {});

// Runs any program (path, arguments) in cwd the same way.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::filesystem::path& cwd, const RunOptions& options = {});

// Real image tools from Debian's packages, for checking the bitmaps against
// decoders and editors the users have. Empty when the tool is not installed.
std::string imagemagick_convert();   // Debian's /usr/bin/convert (not a stand-in earlier on PATH)
std::string python_with_pil();       // Debian's python3, when it can import PIL

// Skips the test when a tool is missing, but fails it under CI, where every
// tool must be installed.
#define REQUIRE_TOOL(path, what)                                              \
  do {                                                                        \
    if ((path).empty()) {                                                     \
      if (std::getenv("CI") != nullptr) FAIL() << what << " is not installed"; \
      GTEST_SKIP() << what << " is not installed";                            \
    }                                                                         \
  } while (0)

// True when the tests run as root and so must drop privileges for permission tests.
bool running_as_root();

// Gives the directory (and its contents) to the unprivileged user when running as root.
void hand_to_unprivileged_user(const std::filesystem::path& path);

// Passes when the two byte strings are equal; otherwise names the first
// differing offset and both bytes there (or the length difference).
::testing::AssertionResult same_bytes(const romkit::Bytes& actual, const romkit::Bytes& expected);

// The bytes the tool under test writes for text: on Windows each line feed
// becomes CR LF, and a lone carriage return stays as it is.
std::string platform_text(const std::string& text);

// Text and byte-string helpers.
romkit::Bytes bytes_of(const std::string& text);
std::string printable(const std::string& text);

}  // namespace harness
