// Shared by the fuzz targets: the tool ends the process on every failure, so
// here (and only here) ending the process throws, and each input runs from a
// zero workspace in a scratch folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "workspace/workspace.h"

struct ToolExit {
  int status;
};

// Runs command(path) from a zero workspace; returns the exit status it ended
// with, or -1 when it returned.
int run_command(void (*command)(const char*), const char* path);

// Enters a scratch folder of this process (in memory where the system has
// one, removed at exit) and sends the tool's standard output to /dev/null.
// Only the first call acts. Call it from the first input, not at start-up:
// libFuzzer's parallel workers are started, with their logs, in the folder
// the fuzzer was started in.
void enter_scratch_folder();

// Any bytes as the portrait file portraits/00.bmp or .png (format): read as
// the insert reads it (every pixel then one of the 32 entries, the file and
// its codec closed) and encoded, and read again in a dry run, which must come
// to the same verdict without ending the process; a file taken is read once
// more against a slot that holds the picture it gave, in another palette
// order, and must show every pixel in the same colour. Traps on any difference.
void fuzz_portrait_file(const std::uint8_t* data, std::size_t size, PortraitFormat format);

// Writes bytes to path, replacing it.
void write_whole_file(const std::string& path, const std::uint8_t* data, std::size_t size);
