// The files the insert and the check take: those that are there (a slot
// with no file keeps the image's portrait), one file a slot (a BMP and a PNG
// of one slot showing different portraits are refused), and a file for a
// slot whose portrait lies in work RAM named as not inserted.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "photos.h"
#include "portrait_rom.h"
#include "tool_test.h"

namespace {

namespace fs = std::filesystem;
using portrait_rom::full_image_offset;
using portrait_rom::full_image_resident;
using portrait_rom::portrait_file;
using portrait_rom::portrait_name;
using romkit::Bytes;

std::uint32_t ram_address(int slot) { return 0x7E2000u + 0x100u * static_cast<std::uint32_t>(slot); }

std::string place(int slot) {
  char text[48];
  std::snprintf(text, sizeof text, "ROM file location 0x%06X\n", static_cast<unsigned>(full_image_offset(slot)));
  return text;
}

// What the insert of the full image prints for its work-RAM slots.
std::string ram_lines() {
  std::string out;
  for (int slot = full_image_resident; slot < 170; ++slot) out += portrait_rom::compressed_line(slot, ram_address(slot));
  return out;
}

class InsertFiles : public ToolTest {
 protected:
  void SetUp() override {
    original = portrait_rom::full_image();
    write_rom(original);
  }
  // The image's bytes equal the original's but within the slots listed.
  ::testing::AssertionResult changed_only(const std::vector<int>& slots) {
    Bytes expected = read_rom();
    for (const int slot : slots) {
      const std::size_t at = full_image_offset(slot);
      if (std::equal(expected.begin() + static_cast<long>(at), expected.begin() + static_cast<long>(at + romkit::portrait_bytes),
                     original.begin() + static_cast<long>(at))) {
        return ::testing::AssertionFailure() << "slot " << slot << " is not written";
      }
      std::copy(original.begin() + static_cast<long>(at), original.begin() + static_cast<long>(at + romkit::portrait_bytes),
                expected.begin() + static_cast<long>(at));
    }
    return harness::same_bytes(expected, original);
  }
  Bytes original;
};

// Fits into a folder the dump never filled: the check and the insert take
// the two files there, and every other slot keeps its portrait, said in one
// line; the file of a work-RAM slot is named as not inserted.
TEST_F(InsertFiles, AnInsertAfterFitsIntoAnEmptyFolder) {
  romkit::write_file(dir / "05 Smith.bmp", photos::photo(90, 100, 1));
  romkit::write_file(dir / "9B.bmp", photos::photo(90, 100, 2));
  romkit::write_file(dir / "12.bmp", photos::photo(70, 80, 3));
  ASSERT_EQ(run({"/fit", "05 Smith.bmp", "9B.bmp", "12.bmp"}).status, 0);

  const std::string not_inserted = "WARNING: " + portrait_name(0x9B) +
                                   " is not inserted: portrait 0x9B does not lie in the image (its address is $7EBB00), "
                                   "so no file can change it\n";
  const std::string kept = "153 slots have no file in portraits: they keep the portraits the image holds\n";
  std::string ram = ram_lines();
  ram.insert(ram.find('\n') + 1, not_inserted);
  auto result = run({"/check", "rom_name.sfc"});
  EXPECT_EQ(result.out, portrait_name(5) + " changes the portrait at " + place(5) + portrait_name(0x12) +
                            " changes the portrait at " + place(0x12) + ram + kept +
                            "Checked: 2 ready to insert, 0 refused\n");
  EXPECT_EQ(result.status, 0);

  result = run({"/insert", "rom_name.sfc"});
  EXPECT_EQ(result.out, "inserting " + portrait_name(5) + " into " + place(5) + "inserting " + portrait_name(0x12) +
                            " into " + place(0x12) + ram_lines() + kept);
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(changed_only({5, 0x12}));

  result = run({"/check", "/lines", "rom_name.sfc"});  // the image now holds both: nothing changes
  EXPECT_NE(result.out.find("file\t05\t" + as_field(portrait_name(5)) + "\tunchanged\t0\n"), std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("file\t06\t" + as_field(portrait_name(6)) + "\tabsent\t0\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("file\t9B\t" + as_field(portrait_name(0x9B)) + "\tram\t0\tCannot insert compressed portrait "
                            "0x9B at SNES memory location $7EBB00\t" + as_field(not_inserted)),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.out.find("\nchecked\t0\t2\t0\t168\t" + kept + "end\t0\n"), std::string::npos) << result.out;

  fs::remove_all(dir / "portraits");  // no folder at all: refused as before
  result = run({"/insert", "rom_name.sfc"});
  EXPECT_EQ(result.out, "ERROR: There is no portraits folder here: run /dump first to write the portrait files into it\n");
  EXPECT_EQ(result.status, 66);
}

// Both formats' files of a slot showing different portraits: the fit says
// so, and the insert in either form and the check refuse the slot, naming
// both, the image left as it was; the same picture in both is no refusal.
TEST_F(InsertFiles, BothFormatsOfOneSlot) {
  ASSERT_EQ(run({"/dump", "rom_name.sfc"}).status, 0);
  ASSERT_EQ(run({"/dump", "/png", "rom_name.sfc"}).status, 0);
  ASSERT_EQ(run({"/check", "/png", "rom_name.sfc"}).status, 0) << "the dump's two files of a slot agree";
  romkit::write_file(dir / "photo.bmp", photos::photo(90, 100, 4));
  auto result = run({"/fit", "photo.bmp", "01"});
  EXPECT_NE(result.out.find("\nNOTE: " + portrait_name(1, "png") + " is left beside " + portrait_name(1) +
                            " and shows another portrait: remove one of them, or /insert and /check refuse slot 0x01\n"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(result.status, 0);

  struct Form {
    std::vector<std::string> args;
    const char* extension;
    const char* other;
  };
  const Form forms[] = {
      {{"/insert", "rom_name.sfc"}, "bmp", "png"},
      {{"/insert", "/png", "rom_name.sfc"}, "png", "bmp"},
      {{"/insert", "/bps", "rom_name.sfc"}, "bmp", "png"},
      {{"/check", "rom_name.sfc"}, "bmp", "png"},
      {{"/check", "/png", "rom_name.sfc"}, "png", "bmp"},
  };
  for (const auto& f : forms) {
    const std::string refusal = "ERROR: " + portrait_name(1, f.extension) + " and " + portrait_name(1, f.other) +
                                " show different portraits for slot 0x01, and /insert takes the one, /insert /png the "
                                "other: remove (or rename) the one that is not the portrait you want\n";
    result = run(f.args);
    const bool check = f.args[0] == "/check";
    const std::string first = (check ? "" : "inserting " + portrait_name(0, f.extension) + " into " + place(0)) + refusal;
    EXPECT_EQ(result.out.substr(0, first.size()), first) << command_line(f.args);
    if (check) {
      EXPECT_NE(result.out.find("Checked: 154 ready to insert, 1 refused\n"), std::string::npos) << result.out;
    }
    EXPECT_EQ(result.status, 65) << command_line(f.args);
    EXPECT_TRUE(harness::same_bytes(read_rom(), original)) << command_line(f.args);
    EXPECT_FALSE(fs::exists(dir / "rom_name.bps"));
  }

  fs::remove(dir / portrait_file(1, "png"));  // as the line says: the fit goes in
  result = run({"/insert", "rom_name.sfc"});
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_TRUE(changed_only({1}));
  result = run({"/fit", "/png", "photo.bmp", "02"});  // and the other way round
  EXPECT_NE(result.out.find("\nNOTE: " + portrait_name(2) + " is left beside " + portrait_name(2, "png") +
                            " and shows another portrait: remove one of them, or /insert and /check refuse slot 0x02\n"),
            std::string::npos)
      << result.out;
  // The dump writes the image's portrait beside a fit of the other format: it says so too.
  result = run({"/dump", "rom_name.sfc"});
  EXPECT_NE(result.out.find("\nNOTE: " + portrait_name(2, "png") + " is left beside " + portrait_name(2) +
                            " and shows another portrait: remove one of them, or /insert and /check refuse slot 0x02\n"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(result.status, 0);
}

}  // namespace
