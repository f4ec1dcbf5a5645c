// Every file of a third-party corpus of valid, questionable and broken BMP
// files, inserted as a portrait: each is refused with a clear error or taken
// with only the documented warnings; none crashes or hangs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "portrait_rom.h"
#include "tool_test.h"

#ifndef TVN_BMPSUITE_DIR
#error "TVN_BMPSUITE_DIR must name the bitmap corpus"
#endif

namespace {

namespace fs = std::filesystem;
using romkit::Bytes;

// Strips the documented colour-count warning (naming the file) from the
// front of the output.
std::string after_warning(const std::string& out) {
  // Only the first line is tested, and it must both begin with the prefix and hold one of the two
  // phrases, so at most one warning is removed. A second warning, or other text, stays in the
  // result and fails the comparisons in the test. Output with no newline gives npos: line is then
  // the whole text, which is returned unchanged.
  const std::size_t end = out.find('\n');
  const std::string line = out.substr(0, end);
  if (end != std::string::npos && line.rfind("WARNING: bitmap ", 0) == 0 &&
      (line.find(" has more than 32 colors, using first 32 only") != std::string::npos ||
       line.find(" has less than 32 colors, no biggie") != std::string::npos)) {
    return out.substr(end + 1);
  }
  return out;
}

class BmpSuite : public ToolTest {};

TEST_F(BmpSuite, EveryFileIsRefusedClearlyOrInserted) {
  const fs::path corpus = TVN_BMPSUITE_DIR;
  if (!fs::is_directory(corpus)) {
    // FAIL returns from the test, so under CI a missing corpus is an error; elsewhere the run goes
    // on to the skip.
    if (std::getenv("CI") != nullptr) FAIL() << "the bitmap corpus is missing: " << corpus;
    GTEST_SKIP() << "the bitmap corpus is missing: " << corpus;
  }
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
    if (entry.is_regular_file() && entry.path().extension() == ".bmp") files.push_back(entry.path());
  }
  // The iterator's order is unspecified; sorting makes runs visit the files in the same order.
  std::sort(files.begin(), files.end());
  // Guards against a corpus folder that exists but is nearly empty, where the loop would pass
  // having tested little.
  ASSERT_GT(files.size(), 50u);

  Bytes rom = romkit::blank_rom();
  // Only slot 0 gets an address. $988000 is bank 0x18 once the top bit is dropped, and 0x18 *
  // 0x8000 = 0x0C0000, the file location in the expected inserting line.
  romkit::set_portrait_address(rom, 0, 0x988000);
  write_rom(rom);
  fs::create_directory(dir / "portraits");
  std::string rest;  // slots 1 to 169 are RAM-resident
  for (int slot = 1; slot < 170; ++slot) {
    char line[96];
    std::snprintf(line, sizeof line, "Cannot insert compressed portrait 0x%02X at SNES memory location $000000\n",
                  static_cast<unsigned>(slot));
    rest += line;
  }
  const std::string inserting = "inserting " + portrait_rom::portrait_name(0) + " into ROM file location 0x0C0000\n";

  int refused = 0, inserted = 0;
  for (const auto& file : files) {
    const std::string name = fs::relative(file, corpus).string();
    fs::copy_file(file, dir / portrait_rom::portrait_file(0), fs::copy_options::overwrite_existing);
    harness::RunOptions options;
    options.timeout_seconds = 20;
    const auto result = run({"/insert", "rom_name.sfc"}, options);
    // An ASSERT, so the first crash or hang ends the test; the EXPECTs after it let the loop go on
    // to the next file.
    ASSERT_EQ(result.signal, 0) << name << " crashed or hung the tool";
    const std::string out = after_warning(result.out);
    if (result.status == 0) {
      ++inserted;
      EXPECT_EQ(out, inserting + rest) << name;
    } else {
      ++refused;
      EXPECT_TRUE(result.status == 65 || result.status == 66) << name << ": status " << result.status;
      EXPECT_EQ(out.compare(0, 7, "ERROR: "), 0) << name << ": " << harness::printable(result.out);
      // The newline may be absent or be the last character; an earlier one means that more text
      // followed the error.
      const std::size_t line_end = out.find('\n');
      EXPECT_TRUE(line_end == std::string::npos || line_end == out.size() - 1) << name << ": one error line and nothing more";
      EXPECT_TRUE(harness::same_bytes(read_rom(), rom)) << name << ": a refused bitmap never reaches the image";
      write_rom(rom);
    }
  }
  std::printf("bitmap corpus: %d files, %d refused, %d inserted\n", static_cast<int>(files.size()), refused, inserted);
}

}  // namespace
