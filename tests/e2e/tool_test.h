// End-to-end fixture: a fresh working directory per test, in which the built
// tool runs as a user would run it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "harness.h"
#include "rom_builder.h"

// The arguments as a failure message shows them, each followed by a space.
inline std::string command_line(const std::vector<std::string>& args) {
  std::string text;
  for (const auto& a : args) text += a + " ";
  return text;
}

// Text as a program line's field holds it: a backslash (a Windows path's
// separator) doubled, as docs/program-lines.md has it.
inline std::string as_field(const std::string& text) {
  std::string field;
  for (const char c : text) field += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return field;
}

class ToolTest : public ::testing::Test {
 protected:
  harness::RunResult run(const std::vector<std::string>& args, const harness::RunOptions& options = {}) {
    harness::RunResult result = harness::run_tool(args, dir.path(), options);
    EXPECT_EQ(result.err, "") << "the tool writes nothing to standard error";
    EXPECT_EQ(result.signal, 0) << "the tool was killed by a signal";
    return result;
  }
  // Writes the image as rom_name.sfc in the working directory.
  void write_rom(const romkit::Bytes& rom, const std::string& name = "rom_name.sfc") {
    romkit::write_file(dir / name, rom);
  }
  romkit::Bytes read_rom(const std::string& name = "rom_name.sfc") { return romkit::read_file(dir / name); }
  // The names in the working directory.
  std::set<std::string> files_here() {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.insert(entry.path().filename().string());
    return names;
  }

  harness::TempDir dir;
};
