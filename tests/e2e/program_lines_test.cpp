// "/lines": the form of "/display /slots" and "/check" meant for programs, a
// record a line, its fields separated by tabs, the console's own messages as
// trailing fields of the record they belong to.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bitmap_builder.h"
#include "portrait_rom.h"
#include "tool_test.h"

namespace {

namespace fs = std::filesystem;
using portrait_rom::portrait_file;
using portrait_rom::portrait_name;
using romkit::Bytes;

const std::string format_line = "format\ttvn-lines\t1\n";
const std::string sample_image_line = "image\t3145728\tunheadered\texpected\texpected\n";

std::string hex(std::uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, static_cast<unsigned>(value));
  return text;
}

// The record the listing gives for a slot of portrait_rom::image(), worked
// out from the image's bytes.
std::string slot_record(int slot) {
  const portrait_rom::Slot* s = nullptr;
  for (const auto& candidate : portrait_rom::slots) {
    if (candidate.slot == slot) s = &candidate;
  }
  const std::uint32_t address = s == nullptr ? 0 : s->address;
  std::string line = "slot\t" + hex(static_cast<std::uint32_t>(slot), 2) + "\t";
  if (s == nullptr || s->offset == 0) {
    const bool ram = address >= 0x7E0000 && address <= 0x7FFFFF;
    return line + (ram ? "ram" : "zero") + "\t000000\t" + hex(address, 6) + "\n";
  }
  if (!s->fits) return line + "outside\t" + hex(s->offset, 6) + "\t" + hex(address, 6) + "\n";
  line += "rom\t" + hex(s->offset, 6) + "\t" + hex(address, 6);
  const Bytes data = portrait_rom::portrait_bytes_of(slot);
  for (int i = 0; i < 32; ++i) {
    const std::uint16_t word = romkit::palette_word(data, i) & 0x7FFF;
    const auto [red, green, blue] = romkit::rgb_of_word(word);
    line += "\t" + hex(word, 4) + ":" + hex(red, 2) + hex(green, 2) + hex(blue, 2);
  }
  return line + "\n";
}

TEST_F(ToolTest, SlotRecordsGiveEachSlotsOffsetAddressAndColours) {
  write_rom(portrait_rom::image());
  std::string expected = format_line + sample_image_line;
  for (int slot = 0; slot < 170; ++slot) expected += slot_record(slot);
  expected += "end\t0\n";
  const auto result = run({"/display", "/slots", "/lines", "rom_name.sfc"});
  EXPECT_EQ(result.out, expected);
  EXPECT_EQ(result.status, 0);
}

// What a program opening a file as the game's image learns: the image record
// (with the tool's warnings as its messages), or the refusal and its reason
// in the end record, and the exit status.
TEST_F(ToolTest, TheImageRecordSaysWhatTheFileIsAndARefusalWhy) {
  Bytes sample = portrait_rom::image();
  Bytes big = sample;
  big.resize(0x800000, 0);
  Bytes headered(512, 0);
  headered.insert(headered.end(), sample.begin(), sample.end());
  Bytes renamed = sample;
  renamed[0x7FB0] = 'X';
  Bytes png_of_image_size = renamed;  // a picture of the image's size, its identity gone
  const char png_signature[] = "\x89PNG\r\n\x1A\n";
  std::copy(png_signature, png_signature + 8, png_of_image_size.begin());
  Bytes past_end = sample;
  for (int slot = 0; slot < 170; ++slot) romkit::set_portrait_address(past_end, slot, 0x608000u);  // offset 0x300000
  struct Case {
    const char* what;
    Bytes bytes;
    std::string begins;  // the records after the format line, up to the first slot record (none for no image)
    std::string ends;    // the last record
    int status;
  };
  const std::string unexpected_size = "\tWARNING: rom_name.sfc is not the expected size of 3145728 bytes";
  const std::string unexpected_identity = "\tWARNING: Unexpected ROM image, expecting Torvane TE (U) for the SNES";
  const std::vector<Case> cases = {
      {"the game's image", sample, sample_image_line, "end\t0\n", 0},
      {"an expanded image: opens, with the warning", big,
       "image\t8388608\tunheadered\tunexpected\texpected" + unexpected_size + "\n", "end\t0\n", 0},
      {"another game's identity: opens, with the warning", renamed,
       "image\t3145728\tunheadered\texpected\tunexpected" + unexpected_identity + "\n", "end\t0\n", 0},
      {"a copier header: refused before it is read", headered, "image\t3146240\theadered\tunexpected\tunread\n",
       "end\t65\tERROR: Header detected, please remove first 512 bytes of rom_name.sfc\n", 65},
      {"a text file: too short", harness::bytes_of("some notes\n"), "",
       "end\t65\tERROR: rom_name.sfc is too short to be a ROM image of Torvane TE (U): 11 bytes, where the image is 3145728\n", 65},
      {"an empty file", Bytes{}, "",
       "end\t65\tERROR: rom_name.sfc is too short to be a ROM image of Torvane TE (U): 0 bytes, where the image is 3145728\n", 65},
      {"a picture: refused for what it is", png_of_image_size, "",
       "end\t65\tERROR: rom_name.sfc seems to be a PNG picture, not a ROM image of Torvane TE (U)\n", 65},
      {"every portrait past the end: no image of the game", past_end, sample_image_line,
       "end\t65\tERROR: rom_name.sfc holds none of the game's portraits: not a ROM image of Torvane TE (U)\n", 65},
  };
  for (const auto& c : cases) {
    write_rom(c.bytes);
    const auto result = run({"/display", "/slots", "/lines", "rom_name.sfc"});
    const std::string head = format_line + c.begins;
    EXPECT_EQ(result.out.substr(0, head.size()), head) << c.what;
    ASSERT_GE(result.out.size(), c.ends.size()) << c.what;
    EXPECT_EQ(result.out.substr(result.out.size() - c.ends.size()), c.ends) << c.what;
    EXPECT_EQ(result.status, c.status) << c.what;
    if (c.status != 0) {
      EXPECT_EQ(result.out, head + c.ends) << c.what << ": no slot record for a refused image";
    }
  }
  fs::remove(dir / "rom_name.sfc");
  const auto missing = run({"/display", "/slots", "/lines", "rom_name.sfc"});
  EXPECT_EQ(missing.out, format_line + "end\t66\tERROR: Cannot open rom file rom_name.sfc\n");
  EXPECT_EQ(missing.status, 66);
}

// A bank word with a high byte gives an entry above 0xFFFFFF, which maps by
// its low 23 bits and is never work RAM: every command says so alike, the
// listings showing the whole entry, the slot's record too.
TEST_F(ToolTest, AnEntryAboveTheAddressSpaceIsTheSameToEveryCommand) {
  Bytes rom = portrait_rom::image();
  romkit::set_portrait_address(rom, 0, 0x017E8000u);  // 0x7E8000 would be work RAM
  write_rom(rom);
  const auto records = run({"/display", "/slots", "/lines", "rom_name.sfc"});
  EXPECT_NE(records.out.find("\nslot\t00\toutside\t3F0000\t17E8000\n"), std::string::npos) << records.out.substr(0, 200);
  EXPECT_NE(run({"/display", "/slots", "/m", "rom_name.sfc"}).out.find("\n00 outside 17E8000\n"), std::string::npos);
  EXPECT_NE(run({"/display", "/slots", "rom_name.sfc"}).out.find("\n00 outside 3F0000\n"), std::string::npos);
  EXPECT_NE(run({"/display", "/faces", "/m", "rom_name.sfc"}).out.find("blue\n00 17E8000 "), std::string::npos);
  const std::string past_end = "WARNING: portrait 0x00 at ROM file location 0x3F0000 runs past the end of the image, not ";
  EXPECT_NE(run({"/dump", "rom_name.sfc"}).out.find(past_end + "dumped\n"), std::string::npos);
  EXPECT_NE(run({"/check", "/lines", "rom_name.sfc"}).out.find("\nfile\t00\t" + as_field(portrait_name(0)) + "\toutside\t0\t" +
                                                          past_end + "inserted\n"),
            std::string::npos);
}

// A name is given as it is, but for what would break a record: a tab, a line
// feed, a carriage return and a backslash as \t, \n, \r and \\, any other
// control character and every byte that is not part of well-formed UTF-8 as
// \xHH. A field or a message never splits, whatever the name holds.
TEST_F(ToolTest, ANamesControlCharactersAndStrayBytesAreEscaped) {
  SKIP_FOR_WINDOWS_TOOL("names Windows does not allow");
  struct Case {
    std::string name, escaped;
  };
  const Case cases[] = {
      {"a\nb.sfc", "a\\nb.sfc"},
      {"\nfirst.sfc", "\\nfirst.sfc"},
      {"last.sfc\n", "last.sfc\\n"},
      {"a\rb.sfc", "a\\rb.sfc"},
      {"a\tb.sfc", "a\\tb.sfc"},
      {"a\\b.sfc", "a\\\\b.sfc"},
      {"a\x01\x1B\x7F.sfc", "a\\x01\\x1B\\x7F.sfc"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80.sfc", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80.sfc"},
      {"a\xFF\xC3.sfc", "a\\xFF\\xC3.sfc"},                 // a stray byte, a sequence cut short
      {"\xED\xA0\x80\xC0\xAF.sfc", "\\xED\\xA0\\x80\\xC0\\xAF.sfc"},  // a surrogate, an overlong slash
  };
  Bytes big = portrait_rom::image();
  big.resize(0x400000, 0);
  for (const auto& c : cases) {
    const std::string shown = harness::printable(c.name);
    write_rom(big, c.name);
    const auto listing = run({"/display", "/slots", "/lines", c.name});
    const std::string image = "image\t4194304\tunheadered\tunexpected\texpected\tWARNING: " + c.escaped +
                              " is not the expected size of 3145728 bytes\n";
    EXPECT_EQ(listing.out.substr(0, format_line.size() + image.size()), format_line + image) << shown;
    EXPECT_EQ(listing.status, 0) << shown;
    fs::remove(dir / c.name);
    EXPECT_EQ(run({"/check", "/lines", c.name}).out, format_line + "end\t66\tERROR: Cannot open rom file " + c.escaped + "\n")
        << shown;
    EXPECT_EQ(run({"/fit", "/lines", c.name, "05"}).out,
              format_line + "end\t66\tERROR: Cannot open picture file " + c.escaped + "\n")
        << shown;
  }
}

// A message longer than the records' hold (4 KB) is never split: it goes out
// whole, the one message of a note record, before the record it came with.
TEST_F(ToolTest, AFiveKilobyteMessageIsOneField) {
  std::string accents;
  for (int i = 0; i < 2500; ++i) accents += "\xC3\xA9";  // 5,000 bytes of two-byte sequences
  std::string controls(1500, '\x01');                  // 6,000 bytes once escaped
  std::string escaped_controls;
  for (int i = 0; i < 1500; ++i) escaped_controls += "\\x01";
  struct Case {
    std::string name, escaped;
  };
  // The Windows build is given its arguments in the system's code page, not
  // UTF-8: there a name's accented letter comes out as \xHH.
  const std::string letters(5000, 'e');
  std::vector<Case> cases = {{letters, letters}};
  if (!harness::windows_tool()) cases.push_back({accents, accents}), cases.push_back({controls, escaped_controls});
  for (const auto& c : cases) {
    const auto result = run({"/display", "/slots", "/lines", c.name + ".sfc"});
    EXPECT_EQ(result.out, format_line + "note\tERROR: Cannot open rom file " + c.escaped + ".sfc\nend\t66\n")
        << c.name.size();
    EXPECT_EQ(result.status, 66);
  }
  // The whole messages held go out first, in a note of their own, when the
  // next would not fit beside them: no message is cut.
  if (harness::windows_tool()) return;  // a path longer than Windows' MAX_PATH is not opened
  Bytes big = portrait_rom::image();
  big.resize(0x400000, 0);
  big[0x7FB0] = 'X';
  write_rom(big, "rom.sfc");
  std::string path;
  for (int i = 0; i < 2000; ++i) path += "./";
  path += "rom.sfc";  // 4,007 characters: its size warning nearly fills the hold
  const auto result = run({"/display", "/slots", "/lines", path});
  const std::string expected = format_line + "note\tWARNING: " + path + " is not the expected size of 3145728 bytes\n" +
                               "image\t4194304\tunheadered\tunexpected\tunexpected"
                               "\tWARNING: Unexpected ROM image, expecting Torvane TE (U) for the SNES\nslot\t00\t";
  EXPECT_EQ(result.out.substr(0, expected.size()), expected);
  EXPECT_EQ(result.status, 0);
}

class CheckRecords : public ToolTest {
 protected:
  // The image with every colour word's bit 15 clear, as an insert leaves it:
  // its dumped files are then the very portraits it holds.
  void SetUp() override { write_rom(portrait_rom::round_tripped(portrait_rom::image())); }
};

// A record a slot, in slot order: whether the file would change the slot,
// leave it as it is or be refused (with the status, and the tool's message),
// and the slots whose portrait is not in the image; then the counts.
TEST_F(CheckRecords, EachSlotsVerdictAndTheCounts) {
  for (const char* extension : {"bmp", "png"}) {
    SCOPED_TRACE(extension);
    const bool png = std::string(extension) == "png";
    fs::remove_all(dir / "portraits");
    ASSERT_EQ(run(png ? std::vector<std::string>{"/dump", "/png", "rom_name.sfc"}
                      : std::vector<std::string>{"/dump", "rom_name.sfc"})
                  .status,
              0);
    // Slot 02: a new portrait (a BMP of another portrait's bytes, or for the
    // PNG the same file with a pixel of another of its colours); slot 0A:
    // no file; slot A8: not a picture.
    if (png) {
      fs::copy_file(dir / portrait_file(0, "png"), dir / portrait_file(2, "png"), fs::copy_options::overwrite_existing);
    } else {
      romkit::write_file(dir / portrait_file(2), portrait_rom::expected_bitmap(portrait_rom::portrait_bytes_of(0)));
    }
    fs::remove(dir / portrait_file(10, extension));
    romkit::write_file(dir / portrait_file(168, extension), harness::bytes_of("not a picture"));
    const auto result = run(png ? std::vector<std::string>{"/check", "/png", "/lines", "rom_name.sfc"}
                                : std::vector<std::string>{"/check", "/lines", "rom_name.sfc"});
    std::string expected = format_line + sample_image_line;
    for (int slot = 0; slot < 170; ++slot) {
      const std::string record = "file\t" + hex(static_cast<std::uint32_t>(slot), 2) + "\t" + as_field(portrait_name(slot, extension));
      const portrait_rom::Slot* s = nullptr;
      for (const auto& candidate : portrait_rom::slots) {
        if (candidate.slot == slot) s = &candidate;
      }
      if (s == nullptr || s->offset == 0) {
        const bool ram = s != nullptr && s->address >= 0x7E0000 && s->address <= 0x7FFFFF;
        expected += record + (ram ? "\tram\t0\t" : "\tzero\t0\t") +
                    portrait_rom::compressed_line(slot, s == nullptr ? 0 : s->address);
      } else if (!s->fits) {
        expected += record + "\toutside\t0\tWARNING: portrait 0x" + hex(static_cast<std::uint32_t>(slot), 2) +
                    " at ROM file location 0x" + hex(s->offset, 6) + " runs past the end of the image, not inserted\n";
      } else if (slot == 2) {
        expected += record + "\tchanges\t0\t" + as_field(portrait_name(slot, extension)) +
                    " changes the portrait at ROM file location 0x051000\n";
      } else if (slot == 10) {  // no file: the slot keeps the image's portrait
        expected += record + "\tabsent\t0\n";
      } else if (slot == 168) {
        expected += record + "\trefused\t65\tERROR: " + as_field(portrait_name(slot, extension)) +
                    (png ? " does not appear to be a PNG image\n" : " does not appear to be a bitmap image\n");
      } else {
        expected += record + "\tunchanged\t0\n";
      }
    }
    expected += "checked\t1\t2\t1\t166\t1 slot has no file in portraits: it keeps the portrait the image holds\n"
                "end\t65\n";
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.status, 65) << "the first refusal's status, as /check ends";
  }
}

// An image whose colour words carry bit 15: its own dumped files leave the
// slots exactly as they are, bit 15 included.
TEST_F(ToolTest, UntouchedFilesKeepBit15AndChangeNoSlot) {
  write_rom(portrait_rom::image());
  ASSERT_EQ(run({"/dump", "rom_name.sfc"}).status, 0);
  const auto result = run({"/check", "/lines", "rom_name.sfc"});
  EXPECT_NE(result.out.find("file\t00\t" + as_field(portrait_name(0)) + "\tunchanged\t0\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("\nchecked\t0\t5\t0\t165\nend\t0\n"), std::string::npos) << result.out;
}

TEST_F(ToolTest, TheProgramFormsCommandLines) {
  write_rom(portrait_rom::image());
  struct Case {
    std::vector<std::string> args;
    std::string out;
    int status;
  };
  const std::vector<Case> cases = {
      {{"/check", "/lines", "/lines", "rom_name.sfc"}, format_line + "end\t64\tERROR: /lines given twice\n", 64},
      {{"/check", "/lines"}, "ERROR: must specify rom name\n", 64},
      {{"/display", "/faces", "/lines", "rom_name.sfc"}, "ERROR: must specify rom name\n", 64},
      {{"/insert", "/lines", "rom_name.sfc"}, "ERROR: must specify rom name\n", 64},
  };
  for (const auto& c : cases) {
    const auto result = run(c.args);
    EXPECT_EQ(result.out, c.out) << command_line(c.args);
    EXPECT_EQ(result.status, c.status) << command_line(c.args);
  }
}

}  // namespace
