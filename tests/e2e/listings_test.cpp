// "/display /faces", "/display /names" and "/display /slots", byte for byte, redirected and on a
// terminal, with and without "/m"; and the ROM checks every command shares.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "portrait_rom.h"
#include "tool_test.h"

namespace {

using romkit::Bytes;

constexpr const char* highlight = "\x1b[96;104m";
constexpr const char* normal = "\x1b[97;40m";

bool in_work_ram(std::uint32_t a) { return a >= 0x7E0000 && a <= 0x7FFFFF; }

// Portrait entries covering every kind: RAM-resident, mapped to offset 0,
// ordinary, above 0xFFFFFF (bank word with a high byte), and the mirror banks.
std::uint32_t portrait_entry(int slot) {
  switch (slot) {
    case 0: return 0x008000;     // offset 0: listed as RAM-resident
    case 1: return 0x7E2000;     // work RAM
    case 2: return 0x2F8123;
    case 3: return 0x01238000;   // above 0xFFFFFF
    case 4: return 0x7FFFFF;     // last work-RAM address
    case 5: return 0xFE1234;     // mirror of work RAM is not work RAM
    case 169: return 0x7F0000;
    default: return 0x208000u + static_cast<std::uint32_t>(slot) * 0x700u;
  }
}

std::uint32_t name_entry(int slot) {
  switch (slot) {
    case 0: return 0x448121;
    case 1: return 0x7E0000;     // work RAM: offset 000000
    case 2: return 0xDEADBEEF;   // above 0xFFFFFF
    default: return 0x448000u + static_cast<std::uint32_t>(slot) * 0x14u;
  }
}

Bytes listing_rom() {
  Bytes rom = romkit::blank_rom();
  for (int slot = 0; slot < 170; ++slot) {
    romkit::set_portrait_address(rom, slot, portrait_entry(slot));
    romkit::set_name_address(rom, slot, name_entry(slot));
  }
  return rom;
}

std::string hex_entry(int slot, std::uint32_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%02X %06X", static_cast<unsigned>(slot), static_cast<unsigned>(value));
  return text;
}

std::uint32_t offset_of(std::uint32_t address) {
  return in_work_ram(address) ? 0 : static_cast<std::uint32_t>(romkit::lorom_offset(address));
}

std::string expected_faces(bool snes, bool colour) {
  std::string out = snes ? "SNES memory addresses for player image locations:\n"
                         : "ROM file addresses for player image locations:\n";
  out += "RAM addresses for compressed images shown in blue\n";
  for (int slot = 0; slot < 170; ++slot) {
    const std::uint32_t entry = portrait_entry(slot);
    if (offset_of(entry) == 0) {
      out += (colour ? highlight : "") + hex_entry(slot, entry) + (colour ? normal : "") + " ";
    } else {
      out += hex_entry(slot, snes ? entry : offset_of(entry)) + " ";
    }
  }
  return out;
}

std::string expected_names(bool snes) {
  std::string out = snes ? "SNES memory addresses for player name locations:\n"
                         : "ROM file addresses for player name locations:\n";
  for (int slot = 0; slot < 170; ++slot) {
    out += hex_entry(slot, snes ? name_entry(slot) : offset_of(name_entry(slot))) + " ";
  }
  return out;
}

class Listings : public ToolTest {
 protected:
  void SetUp() override { write_rom(listing_rom()); }
};

TEST_F(Listings, RedirectedOutputHasNoColourBytes) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{"/display", "/faces", "rom_name.sfc"}, expected_faces(false, false)},
      {{"/display", "/faces", "/m", "rom_name.sfc"}, expected_faces(true, false)},
      {{"/display", "/names", "rom_name.sfc"}, expected_names(false)},
      {{"/display", "/names", "/m", "rom_name.sfc"}, expected_names(true)},
  };
  const Bytes before = read_rom();
  for (const auto& c : cases) {
    const auto result = run(c.args);
    EXPECT_EQ(result.out, c.out) << c.args[1] << " " << c.args[2];
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out.find('\x1b'), std::string::npos);
  }
  EXPECT_TRUE(harness::same_bytes(read_rom(), before)) << "a listing never writes to the image";
}

TEST_F(Listings, SpotChecksOfTheFormats) {
  const auto plain = run({"/display", "/faces", "rom_name.sfc"}).out;
  EXPECT_NE(plain.find("00 008000 01 7E2000 02 178123 03 118000 04 7FFFFF 05 3F1234 "), std::string::npos);
  const auto snes = run({"/display", "/faces", "/m", "rom_name.sfc"}).out;
  EXPECT_NE(snes.find("02 2F8123 03 1238000 04 7FFFFF 05 FE1234 "), std::string::npos);
  EXPECT_EQ(snes.substr(snes.size() - 10), "A9 7F0000 ") << "ends with a space and no line break";
  const auto names = run({"/display", "/names", "rom_name.sfc"}).out;
  EXPECT_NE(names.find("\n00 220121 01 000000 02 16BEEF "), std::string::npos);
  const auto snes_names = run({"/display", "/names", "/m", "rom_name.sfc"}).out;
  EXPECT_NE(snes_names.find("\n00 448121 01 7E0000 02 DEADBEEF "), std::string::npos);
}

// On a terminal, or for the Windows build the console Wine draws on one.
TEST_F(Listings, TerminalHighlightsExactlyTheRamResidentEntries) {
  harness::RunOptions terminal;
  terminal.terminal = true;
  for (bool snes : {false, true}) {
    std::vector<std::string> args = {"/display", "/faces"};
    if (snes) args.push_back("/m");
    args.push_back("rom_name.sfc");
    const auto result = run(args, terminal);
    EXPECT_EQ(harness::printable(result.out), harness::printable(expected_faces(snes, true)));
    EXPECT_EQ(result.status, 0);
  }
  const auto names = run({"/display", "/names", "rom_name.sfc"}, terminal);
  EXPECT_EQ(names.out, expected_names(false)) << "the name listing never changes colour";
}

// Colours (and flushing) follow standard output alone, whatever the other
// streams are.
TEST_F(Listings, ColoursFollowStandardOutputOnly) {
  SKIP_FOR_WINDOWS_TOOL("redirects streams as a POSIX shell does");
  harness::RunOptions terminal_in;  // standard input on the terminal, output to a file
  terminal_in.terminal = true;
  terminal_in.shell = "exec \"$@\" > listing.txt";
  auto result = run({"/display", "/faces", "rom_name.sfc"}, terminal_in);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  const Bytes file = romkit::read_file(dir / "listing.txt");
  EXPECT_EQ(harness::printable(std::string(file.begin(), file.end())), harness::printable(expected_faces(false, false)));

  harness::RunOptions terminal_out;  // output on the terminal, standard input from a file
  terminal_out.terminal = true;
  terminal_out.shell = "exec \"$@\" < rom_name.sfc";
  result = run({"/display", "/faces", "rom_name.sfc"}, terminal_out);
  EXPECT_EQ(harness::printable(result.out), harness::printable(expected_faces(false, true)));
}

TEST_F(Listings, NoRamResidentEntryMeansNoColourChange) {
  Bytes rom = romkit::blank_rom();
  for (int slot = 0; slot < 170; ++slot) romkit::set_portrait_address(rom, slot, 0x208000);
  write_rom(rom);
  harness::RunOptions terminal;
  terminal.terminal = true;
  EXPECT_EQ(run({"/display", "/faces", "rom_name.sfc"}, terminal).out.find('\x1b'), std::string::npos);
}

// The checks every command makes on the ROM image before it does anything.
class RomChecks : public ToolTest {
 protected:
  // The commands that open the image for reading and writing, as the tool
  // always has, and those that never write it and open it for reading only.
  static std::vector<std::vector<std::string>> read_write_commands(const std::string& name) {
    return {{"/display", "/faces", name}, {"/display", "/names", name}, {"/dump", name},
            {"/dump", "/png", name},      {"/insert", name},            {"/insert", "/png", name}};
  }
  static std::vector<std::vector<std::string>> read_only_commands(const std::string& name) {
    return {{"/display", "/slots", name}, {"/check", name},          {"/check", "/png", name},
            {"/sheet", name},             {"/insert", "/bps", name}, {"/insert", "/ips", name},
            {"/insert", "/png", "/bps", name}};
  }
  static std::vector<std::vector<std::string>> every_command(const std::string& name) {
    auto commands = read_write_commands(name);
    for (auto& c : read_only_commands(name)) commands.push_back(c);
    return commands;
  }
};

TEST_F(RomChecks, WarningsAndRejectionsPrintBeforeTheListing) {
  struct Case {
    std::size_t size;
    const char* identity;
    std::string prefix;
    int status;
  };
  const std::string size_warning = "WARNING: rom_name.sfc is not the expected size of 3145728 bytes\n";
  const std::string identity_warning = "WARNING: Unexpected ROM image, expecting Torvane TE (U) for the SNES\n";
  const std::string header = "ERROR: Header detected, please remove first 512 bytes of rom_name.sfc\n";
  const std::string listing = "ROM file addresses for player name locations:\n";
  const Case cases[] = {
      {0x300000, "93QVKD", listing, 0},
      {0x300000 + 512, "93QVKD", header, 65},
      {0x300000 + 1024, "93QVKD", size_warning + listing, 0},
      {0x300000 + 768, "93QVKD", header, 65},               // bit 9 set, though not 512 more
      {0x300000 + 256, "93QVKD", size_warning + listing, 0},  // bit 9 clear
      {1536, "93QVKD", header, 65},
      {0x200000, "93QVKD", size_warning + listing, 0},
      {0x300000, "93qvkd", identity_warning + listing, 0},
      {0x200000, "XXXXXX", size_warning + identity_warning + listing, 0},
      {0x8FC3D, "XXXXXX", size_warning + identity_warning + listing, 0},  // the portrait tables whole
      {0x8FC3C, "93QVKD", "ERROR: rom_name.sfc is too short to be a ROM image of Torvane TE (U): 588860 bytes, where the image is 3145728\n", 65},
      {0, "", "ERROR: rom_name.sfc is too short to be a ROM image of Torvane TE (U): 0 bytes, where the image is 3145728\n", 65},
  };
  for (const auto& c : cases) {
    Bytes rom = romkit::blank_rom(c.size, false);
    if (c.size > 0x7FB0) std::copy(c.identity, c.identity + 6, rom.begin() + 0x7FB0);
    write_rom(rom);
    const auto result = run({"/display", "/names", "rom_name.sfc"});
    EXPECT_EQ(result.out.substr(0, c.prefix.size()), c.prefix) << "size " << c.size;
    if (c.status != 0) {
      EXPECT_EQ(result.out, c.prefix) << "size " << c.size;
    }
    EXPECT_EQ(result.status, c.status) << "size " << c.size;
  }
}

// A file that is no ROM image of the game is refused by every command with
// one line saying what it seems to be (or why it is none), status 65, and
// nothing written: the file as it was, no folder, patch or sheet. A file
// that begins as a picture, an archive or a patch does is refused whatever
// its size (here the image's); the game's identity bytes vouch for an image
// that happens to begin so.
TEST_F(RomChecks, AFileThatIsNoImageOfTheGameIsRefusedByEveryCommand) {
  struct Case {
    std::string head;  // the file's first bytes; the rest to the image's size is zero
    std::string seems;
  };
  const Case cases[] = {
      {"\x89PNG\r\n\x1A\n", "a PNG picture"},
      {"\xFF\xD8\xFF\xE0", "a JPEG picture"},
      {std::string("BM\x36\x10\x0E\0\0\0\0\0\x36\0\0\0\x28\0\0\0", 18), "a BMP picture"},
      {"GIF89a", "a GIF picture"},
      {"GIF87a", "a GIF picture"},
      {std::string("RIFF\x24\0\0\0WEBPVP8 ", 16), "a WebP picture"},
      {std::string("II*\0", 4), "a TIFF picture"},
      {std::string("MM\0*", 4), "a TIFF picture"},
      {std::string("\0\0\0\x18" "ftypheic", 12), "a HEIF picture"},
      {std::string("\0\0\0\x1C" "ftypavif", 12), "an AVIF picture"},
      {"PK\x03\x04", "a ZIP archive"},
      {"7z\xBC\xAF\x27\x1C", "a 7z archive"},
      {"Rar!\x1A\x07\x01", "a RAR archive"},
      {"\x1F\x8B\x08", "a gzip archive"},
      {std::string("\xFD" "7zXZ\0", 6), "an xz archive"},
      {"BZh9", "a bzip2 archive"},
      {"PATCH", "an IPS patch"},
      {"BPS1", "a BPS patch"},
      {"UPS1", "a UPS patch"},
      {"%PDF-1.7", "a PDF document"},
  };
  const std::string none =
      "ERROR: rom_name.sfc holds none of the game's portraits: not a ROM image of Torvane TE (U)\n";
  struct File {
    std::string what;
    Bytes bytes;
    std::string message;   // what every command prints
    bool portrait_commands_only;  // the listings of addresses open it, with their warnings
  };
  std::vector<File> files;
  for (const auto& c : cases) {
    Bytes bytes = romkit::blank_rom(0x300000, false);
    std::copy(c.head.begin(), c.head.end(), bytes.begin());
    files.push_back({c.seems, bytes, "ERROR: rom_name.sfc seems to be " + c.seems + ", not a ROM image of Torvane TE (U)\n", false});
  }
  files.push_back({"notes", harness::bytes_of("some notes"),
                   "ERROR: rom_name.sfc is too short to be a ROM image of Torvane TE (U): 10 bytes, where the image is 3145728\n",
                   false});
  Bytes past_end = romkit::blank_rom();
  for (int slot = 0; slot < 170; ++slot) romkit::set_portrait_address(past_end, slot, 0x608000u + 0x10u * static_cast<unsigned>(slot));
  files.push_back({"every portrait past the end", past_end, none, true});
  files.push_back({"every slot at offset 0", romkit::blank_rom(), none, true});
  for (const auto& f : files) {
    write_rom(f.bytes);
    auto commands = every_command("rom_name.sfc");
    commands.push_back({"/display", "/slots", "/m", "rom_name.sfc"});
    commands.push_back({"/check", "/lines", "rom_name.sfc"});
    commands.push_back({"/display", "/slots", "/lines", "rom_name.sfc"});
    for (const auto& args : commands) {
      const bool address_listing = args[0] == "/display" && args[1] != "/slots";
      if (address_listing && f.portrait_commands_only) continue;
      const std::string shown = f.what + ": " + command_line(args);
      const auto result = run(args);
      if (args[args.size() - 2] == "/lines") {
        const std::string image = f.portrait_commands_only ? "image\t3145728\tunheadered\texpected\texpected\n" : "";
        EXPECT_EQ(result.out, "format\ttvn-lines\t1\n" + image + "end\t65\t" + f.message) << shown;
      } else {
        EXPECT_EQ(result.out, f.message) << shown;
      }
      EXPECT_EQ(result.status, 65) << shown;
      EXPECT_TRUE(harness::same_bytes(read_rom(), f.bytes)) << shown;
      EXPECT_EQ(files_here(), std::set<std::string>{"rom_name.sfc"}) << shown << ": nothing written";
    }
  }
  // The game's identity vouches for an image that begins as a picture does.
  Bytes vouched = portrait_rom::image();
  const char png[] = "\x89PNG\r\n\x1A\n";
  std::copy(png, png + 8, vouched.begin());
  write_rom(vouched);
  EXPECT_EQ(run({"/display", "/slots", "/lines", "rom_name.sfc"}).status, 0);
}

// A folder is refused as the image by every command, the patch modes (which
// open it for reading only) as the others, with the can't-open message; a
// name of 20,000 characters, more than the console text's buffer holds, is
// named whole.
TEST_F(RomChecks, UnopenableImagesAreRefusedByEveryCommand) {
  std::filesystem::create_directory(dir / "folder.sfc");
  write_rom(romkit::blank_rom(), "locked.sfc");
  chmod((dir / "locked.sfc").c_str(), 0444);
  harness::RunOptions as_user;
  as_user.unprivileged = true;
  struct Case {
    std::string name;
    std::vector<std::vector<std::string>> commands;
  };
  std::string long_name(20000, 'n');
  for (std::size_t i = 0; i < long_name.size(); i += 100) long_name[i] = static_cast<char>('a' + i / 100 % 26);
  std::vector<Case> cases = {{"missing.sfc", every_command("missing.sfc")},
                             {"folder.sfc", every_command("folder.sfc")},
                             {long_name, every_command(long_name)}};
  // A read-only image: only the commands that open it for writing (needs another user than root).
  if (!harness::windows_tool()) cases.push_back({"locked.sfc", read_write_commands("locked.sfc")});
  for (const auto& c : cases) {
    for (const auto& args : c.commands) {
      const std::string shown = command_line(args);
      const auto result = run(args, as_user);
      EXPECT_TRUE(result.out == "ERROR: Cannot open rom file " + c.name + "\n") << shown.substr(0, 200);
      EXPECT_EQ(result.status, 66) << shown.substr(0, 200);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "portraits")) << "nothing is created for a refused image";
}

// The commands that never write the image work on a read-only one, as its
// owner who may not write it, and leave it as it was.
TEST_F(RomChecks, TheCommandsThatOnlyReadWorkOnAReadOnlyImage) {
  const Bytes rom = portrait_rom::image();
  write_rom(rom);
  ASSERT_EQ(run({"/dump", "rom_name.sfc"}).status, 0);
  ASSERT_EQ(run({"/dump", "/png", "rom_name.sfc"}).status, 0);
  harness::RunOptions as_user;
  as_user.unprivileged = true;
  harness::hand_to_unprivileged_user(dir.path());
  chmod((dir / "rom_name.sfc").c_str(), 0444);
  for (const auto& args : read_only_commands("rom_name.sfc")) {
    const std::string shown = command_line(args);
    const auto result = run(args, as_user);
    EXPECT_EQ(result.status, 0) << shown << result.out.substr(0, 200);
    EXPECT_EQ(result.out.find("ERROR"), std::string::npos) << shown;
  }
  EXPECT_TRUE(std::filesystem::exists(dir / "portraits.png"));
  EXPECT_TRUE(std::filesystem::exists(dir / "rom_name.bps"));
  EXPECT_TRUE(std::filesystem::exists(dir / "rom_name.ips"));
  EXPECT_TRUE(harness::same_bytes(read_rom(), rom));
}

// The dump makes its folder only once the image is open and checked: run as
// the folder's owner, who could make it.
TEST_F(RomChecks, ADumpOfARefusedImageMakesNoFolder) {
  write_rom(romkit::blank_rom(0x300000 + 512), "headered.sfc");
  for (const char* name : {"missing.sfc", "headered.sfc"}) {
    for (const auto& args : {std::vector<std::string>{"/dump", name}, std::vector<std::string>{"/dump", "/png", name}}) {
      EXPECT_NE(run(args).status, 0) << name;
      EXPECT_FALSE(std::filesystem::exists(dir / "portraits")) << args.size() << " " << name;
    }
  }
}

// A FIFO opens for reading and writing but has no size, and its first read
// would wait for ever.
TEST_F(RomChecks, AFifoIsRefusedAtOnce) {
  SKIP_FOR_WINDOWS_TOOL("makes a POSIX FIFO");
  ASSERT_EQ(mkfifo((dir / "fifo.sfc").c_str(), 0644), 0);
  harness::RunOptions options;
  options.timeout_seconds = 10;
  for (const auto& args : every_command("fifo.sfc")) {
    const auto result = run(args, options);
    EXPECT_EQ(result.out, "ERROR: Cannot open rom file fifo.sfc\n") << args[0];
    EXPECT_EQ(result.status, 66) << args[0];
    EXPECT_LT(result.seconds, 5) << args[0];
  }
}

}  // namespace

namespace {

// "/display /slots" of portrait_rom::image(): a line a slot, with the 32
// colours of each portrait the image holds, as 15-bit words and as the RGB a
// dumped file shows.
std::string expected_slots(bool snes) {
  std::string expected = snes ? "SNES memory addresses and colours of the player image slots:\n"
                              : "ROM file addresses and colours of the player image slots:\n";
  for (int slot = 0; slot < 170; ++slot) {
    const portrait_rom::Slot* s = nullptr;
    for (const auto& candidate : portrait_rom::slots) {
      if (candidate.slot == slot) s = &candidate;
    }
    const std::uint32_t address = s == nullptr ? 0 : s->address;
    char text[64];
    if (s == nullptr || s->offset == 0) {
      std::snprintf(text, sizeof text, "%02X %s %06X\n", static_cast<unsigned>(slot),
                    address >= 0x7E0000 && address <= 0x7FFFFF ? "ram" : "zero", static_cast<unsigned>(address));
      expected += text;
      continue;
    }
    const unsigned where = snes ? s->address : s->offset;
    std::snprintf(text, sizeof text, "%02X %s %06X", static_cast<unsigned>(slot), s->fits ? "rom" : "outside", where);
    expected += text;
    if (s->fits) {
      const Bytes data = portrait_rom::portrait_bytes_of(slot);
      for (int i = 0; i < 32; ++i) {
        const auto rgb = romkit::rgb_of_word(romkit::palette_word(data, i));
        std::snprintf(text, sizeof text, " %04X:%02X%02X%02X", romkit::palette_word(data, i) & 0x7FFFu, rgb[0],
                      rgb[1], rgb[2]);
        expected += text;
      }
    }
    expected += "\n";
  }
  return expected;
}

TEST_F(ToolTest, TheSlotListingNamesWhatEachSlotHoldsAndItsColours) {
  const Bytes rom = portrait_rom::image();
  write_rom(rom);
  for (const bool snes : {false, true}) {
    const std::string expected = expected_slots(snes);
    const auto result = run(snes ? std::vector<std::string>{"/display", "/slots", "/m", "rom_name.sfc"}
                                 : std::vector<std::string>{"/display", "/slots", "rom_name.sfc"});
    EXPECT_EQ(result.out, expected) << (snes ? "with /m" : "without /m");
    EXPECT_EQ(result.status, 0);
  }
  EXPECT_TRUE(harness::same_bytes(read_rom(), rom));
}

// A listing saved to a file that can take only its first 8 KB (a file-size
// limit, as a disk that fills part-way through): the file holds those bytes
// of the listing, in order, and the command ends with 74.
TEST_F(ToolTest, AListingCutShortByAFullFileEndsWith74) {
  SKIP_FOR_WINDOWS_TOOL("needs a POSIX file-size limit");
  write_rom(portrait_rom::full_image());
  const auto whole = run({"/display", "/slots", "rom_name.sfc"});
  ASSERT_EQ(whole.status, 0);
  const std::string& expected = whole.out;
  ASSERT_GT(expected.size(), 3u * 8192) << "the listing is larger than the limit, and than the tool's buffer";
  harness::RunOptions limited;
  limited.shell = "ulimit -f 8; exec \"$@\" > listing.txt";
  const auto result = run({"/display", "/slots", "rom_name.sfc"}, limited);
  EXPECT_EQ(result.status, 74);
  const Bytes saved = romkit::read_file(dir / "listing.txt");
  EXPECT_EQ(std::string(saved.begin(), saved.end()), expected.substr(0, 8192));
}

}  // namespace
