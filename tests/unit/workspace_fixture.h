// Unit tests run the tool's functions in-process: each test starts from a zero
// workspace, as the process does, and closes whatever it left open.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "cli/report.h"
#include "workspace/workspace.h"

class WorkspaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    close_open_files();
    clear_workspace();
  }
  void TearDown() override { close_open_files(); }

  // Runs body with standard output captured and returns what it printed.
  template <typename Body>
  static std::string captured_output(Body body) {
    (void)console_write_out();
    ::testing::internal::CaptureStdout();
    body();
    (void)console_write_out();
    return ::testing::internal::GetCapturedStdout();
  }
};
