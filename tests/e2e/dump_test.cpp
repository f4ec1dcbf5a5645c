// "/dump": the files it writes, byte for byte, its console text, and how it
// ends when a file cannot be created or written.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>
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

std::string warning_for(int slot, std::uint32_t offset) {
  char text[160];
  std::snprintf(text, sizeof text,
                "WARNING: portrait 0x%02X at ROM file location 0x%06X runs past the end of the image, not dumped\n",
                static_cast<unsigned>(slot), static_cast<unsigned>(offset));
  return text;
}

const std::string done = "\rDone.                    \n";

std::string expected_console() {
  std::string out;
  bool pending = false;
  for (const auto& s : portrait_rom::slots) {
    if (s.offset == 0) continue;
    if (!s.fits) {
      out += (pending ? "\n" : "") + warning_for(s.slot, s.offset);
      pending = false;
      continue;
    }
    out += "\rdumping: " + portrait_name(s.slot);
    pending = true;
  }
  return out + done;
}

// The sample image with one slot's portrait in few colours: its pixels use
// entries 1 to 9, and 12, which holds entry 3's colour; no pixel uses entry 0
// or the other entries up to 31 (the game's palettes hold such entries).
Bytes with_few_colours(int slot) {
  romkit::Picture picture = portrait_rom::few_colours_picture(0);
  for (int y = 0; y < 28; ++y) {
    for (auto& pixel : picture[y]) {
      if (pixel == 3) pixel = 12;
    }
  }
  std::vector<std::uint16_t> words = portrait_rom::few_colours_words(1);
  words[12] = words[3];
  Bytes rom = portrait_rom::image();
  for (const auto& s : portrait_rom::slots) {
    if (s.slot == slot) romkit::put_bytes(rom, s.offset, romkit::portrait_data(picture, words));
  }
  return rom;
}

class Dump : public ToolTest {
 protected:
  void SetUp() override { write_rom(portrait_rom::image()); }

  std::set<std::string> files_in_portraits() {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir / "portraits")) names.insert(entry.path().filename().string());
    return names;
  }

  // Each fitting slot's file, the bitmap of what the image on disk holds there.
  void expect_dumped_files() {
    const Bytes rom = read_rom();
    std::set<std::string> expected_names;
    for (const auto& s : portrait_rom::slots) {
      if (!s.fits) continue;
      expected_names.insert(fs::path(portrait_file(s.slot)).filename().string());
      const auto portrait = rom.begin() + s.offset;
      const Bytes expected = portrait_rom::expected_bitmap(Bytes(portrait, portrait + romkit::portrait_bytes));
      EXPECT_TRUE(harness::same_bytes(romkit::read_file(dir / portrait_file(s.slot)), expected)) << portrait_file(s.slot);
    }
    EXPECT_EQ(files_in_portraits(), expected_names);
  }
};

TEST_F(Dump, WritesOneBitmapPerRomResidentSlot) {
  const Bytes before = read_rom();
  const auto result = run({"/dump", "rom_name.sfc"});
  EXPECT_EQ(harness::printable(result.raw_out), harness::printable(harness::platform_text(expected_console())))
      << "line ends as the platform writes them; each progress text begins with a lone carriage return";
  EXPECT_EQ(result.status, 0);
  expect_dumped_files();
  EXPECT_TRUE(harness::same_bytes(read_rom(), before)) << "the dump never writes to the image";
}

// A second dump over its own files, or over files that show the image's
// portraits in another form (a 256-entry colour table, the colours reordered,
// the pixels of one entry moved to another of the same colour), rewrites them
// without a word.
TEST_F(Dump, SecondRunRewritesFilesThatShowTheImagesPortraits) {
  write_rom(with_few_colours(10));
  ASSERT_EQ(run({"/dump", "rom_name.sfc"}).status, 0);
  const Bytes dumped = romkit::read_file(dir / portrait_file(0));
  romkit::BitmapFields wide;  // the same picture, a 256-entry table as many editors save it
  wide.colour_table = Bytes(dumped.begin() + 54, dumped.begin() + 182);
  wide.colour_table.resize(1024, 0);
  wide.pixels = Bytes(dumped.begin() + 182, dumped.end());
  romkit::write_file(dir / portrait_file(0), romkit::build_bitmap(wide));
  // And 02's with two entries swapped, its pixels following them.
  Bytes swapped = romkit::read_file(dir / portrait_file(2));
  std::swap_ranges(swapped.begin() + 54 + 4 * 3, swapped.begin() + 54 + 4 * 4, swapped.begin() + 54 + 4 * 7);
  for (std::size_t i = 182; i < swapped.size(); ++i) {
    if (swapped[i] == 3 || swapped[i] == 7) swapped[i] = static_cast<std::uint8_t>(swapped[i] ^ 3 ^ 7);
  }
  romkit::write_file(dir / portrait_file(2), swapped);
  // And 0A's with the pixels of entry 12 in entry 3, which holds the same
  // colour, as an editor that merges equal colours saves it: entry 12 left
  // unused, the game shows the same portrait.
  Bytes merged = romkit::read_file(dir / portrait_file(10));
  for (std::size_t i = 182; i < merged.size(); ++i) {
    if (merged[i] == 12) merged[i] = 3;
  }
  romkit::write_file(dir / portrait_file(10), merged);
  const auto result = run({"/dump", "rom_name.sfc"});
  EXPECT_EQ(result.out, expected_console());
  EXPECT_EQ(result.status, 0);
  expect_dumped_files();
}

// A file that does not show what the image holds for its slot (an edit, a
// file the reader refuses) is kept under the next free numbered name beside
// it before the portrait is written there; the closing line counts them.
TEST_F(Dump, FilesThatDifferFromTheImageAreKeptUnderBackupNames) {
  enum Edit {
    changed_pixel,    // for a bitmap its last pixel byte; for a PNG the file of another slot
    unused_recolour,  // entry 20, which no pixel uses, in another colour: an insert writes it
  };
  struct Case {
    const char* what;
    bool png;
    std::vector<std::string> backups_before;  // names already taken beside 00's file
    std::string kept_as;
    Edit edit;
  };
  const Case cases[] = {
      {"an edited bitmap", false, {}, ".~1~", changed_pixel},
      {"an edited PNG", true, {}, ".~1~", changed_pixel},
      {"a third dump over edits", false, {".~1~"}, ".~2~", changed_pixel},
      {"a backup name past a gap", false, {".~1~", ".~2~", ".~4~"}, ".~3~", changed_pixel},
      {"a bitmap whose unused entry is recoloured", false, {}, ".~1~", unused_recolour},
  };
  for (const auto& c : cases) {
    fs::remove_all(dir / "portraits");
    write_rom(c.edit == unused_recolour ? with_few_colours(0) : portrait_rom::image());
    const char* extension = c.png ? "png" : "bmp";
    const std::vector<std::string> dump = c.png ? std::vector<std::string>{"/dump", "/png", "rom_name.sfc"}
                                                : std::vector<std::string>{"/dump", "rom_name.sfc"};
    ASSERT_EQ(run(dump).status, 0) << c.what;
    const fs::path file = dir / portrait_file(0, extension), other = dir / portrait_file(2, extension);
    const Bytes dumped = romkit::read_file(file);
    for (const auto& taken : c.backups_before) romkit::write_file(dir / (portrait_file(0, extension) + taken), harness::bytes_of(taken));
    Bytes edited = dumped;
    if (c.edit == unused_recolour) {
      edited[54 + 4 * 20] = static_cast<std::uint8_t>(edited[54 + 4 * 20] ^ 0x80);  // its blue
    } else if (c.png) {
      edited = romkit::read_file(other);
    } else {
      edited.back() = static_cast<std::uint8_t>(edited.back() ^ 1);
    }
    romkit::write_file(file, edited);
    const auto result = run(dump);
    const std::string name = portrait_name(0, extension);
    const std::string line = "Kept " + name + " as " + name + c.kept_as + ": it differs from the portrait the image holds\n";
    EXPECT_EQ(result.out.substr(0, line.size()), line) << c.what;
    EXPECT_NE(result.out.find("\rDone. 1 earlier file kept under a backup name\n"), std::string::npos) << c.what;
    EXPECT_EQ(result.status, 0) << c.what;
    EXPECT_TRUE(harness::same_bytes(romkit::read_file(dir / (portrait_file(0, extension) + c.kept_as)), edited)) << c.what;
    EXPECT_TRUE(harness::same_bytes(romkit::read_file(file), dumped)) << c.what << ": the image's portrait written";
    for (const auto& taken : c.backups_before) {
      EXPECT_TRUE(harness::same_bytes(romkit::read_file(dir / (portrait_file(0, extension) + taken)), harness::bytes_of(taken)))
          << c.what << ": " << taken << " left as it was";
    }
  }
}

TEST_F(Dump, EveryKeptFileIsNamedAndCounted) {
  ASSERT_EQ(run({"/dump", "rom_name.sfc"}).status, 0);
  romkit::write_file(dir / portrait_file(0), Bytes(5000, 0xEE));  // refused by the reader: not the image's portrait
  romkit::write_file(dir / portrait_file(2), Bytes{});
  const auto result = run({"/dump", "rom_name.sfc"});
  std::string expected = expected_console();
  auto kept = [](int slot) {
    return "Kept " + portrait_name(slot) + " as " + portrait_name(slot) + ".~1~: it differs from the portrait the image holds\n";
  };
  expected.insert(0, kept(0));
  expected.insert(expected.find("\rdumping: " + portrait_name(2)), "\n" + kept(2));
  expected.replace(expected.rfind(done), done.size(), "\rDone. 2 earlier files kept under a backup name\n");
  EXPECT_EQ(result.out, expected);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(romkit::read_file(dir / (portrait_file(0) + ".~1~")), Bytes(5000, 0xEE));
  EXPECT_TRUE(fs::exists(dir / (portrait_file(2) + ".~1~")));
}

TEST_F(Dump, SlotsWithoutRomDataLeaveExistingFilesAlone) {
  fs::create_directory(dir / "portraits");
  const Bytes keep = harness::bytes_of("an earlier file");
  for (int slot : {1, 3, 20, 4}) romkit::write_file(dir / portrait_file(slot), keep);
  ASSERT_EQ(run({"/dump", "rom_name.sfc"}).status, 0);
  for (int slot : {1, 3, 20, 4}) {
    EXPECT_TRUE(harness::same_bytes(romkit::read_file(dir / portrait_file(slot)), keep)) << portrait_name(slot);
  }
}

// An image that is not the game's (every slot RAM-resident, or every
// portrait past its end: a PNG, an empty file) gets no portrait file, and the
// dump says so and ends with 65.
TEST_F(Dump, AnImageWithoutPortraitsEndsWith65) {
  struct Case {
    const char* what;
    Bytes rom;
  };
  Bytes past_end = romkit::blank_rom();
  romkit::set_portrait_address(past_end, 3, 0x5FF931);  // its last byte one past the end
  const Case cases[] = {
      {"every slot RAM-resident", romkit::blank_rom()},
      {"its one portrait past the end", past_end},
  };
  for (const auto& c : cases) {
    write_rom(c.rom);
    const auto result = run({"/dump", "rom_name.sfc"});
    EXPECT_EQ(result.out, "ERROR: rom_name.sfc holds none of the game's portraits: not a ROM image of Torvane TE (U)\n") << c.what;
    EXPECT_EQ(result.status, 65) << c.what;
    EXPECT_FALSE(fs::exists(dir / "portraits")) << c.what << ": refused before the folder is made";
  }
}

TEST_F(Dump, RomWarningsComeFirst) {
  Bytes rom = portrait_rom::image();
  rom[0x7FB0] = 'X';
  write_rom(rom);
  const auto result = run({"/dump", "rom_name.sfc"});
  EXPECT_EQ(result.out, "WARNING: Unexpected ROM image, expecting Torvane TE (U) for the SNES\n" + expected_console());
  EXPECT_EQ(result.status, 0);
}

TEST_F(Dump, WithMTheInterludeComesFirstAndTheFilesAreTheSame) {
  const auto result = run({"/dump", "/m", "rom_name.sfc"});
  const std::string interlude = "    uses /m argument!!!\n  it's not very effective...\n\n     dumping anyways\n";
  EXPECT_EQ(harness::printable(result.out), harness::printable(interlude + expected_console()));
  EXPECT_EQ(result.status, 0);
  EXPECT_GE(result.seconds, 4.9) << "the pauses add up to five seconds";
  expect_dumped_files();
}

// On a terminal, or for the Windows build the console Wine draws on one: the
// console is seen as one, so every print is flushed at once.
TEST_F(Dump, OnATerminalEachPieceOfTheInterludeShowsBeforeItsPause) {
  harness::RunOptions terminal;
  terminal.terminal = true;
  const auto result = run({"/dump", "/m", "rom_name.sfc"}, terminal);
  ASSERT_EQ(result.status, 0);
  // Times at which the text up to and including each piece had arrived.
  auto arrived_by = [&](const std::string& text) {
    std::string so_far;
    for (const auto& [at, chunk] : result.arrivals) {
      so_far += chunk;
      if (so_far.size() >= text.size() && so_far.compare(0, text.size(), text) == 0) return at;
    }
    return 1e9;
  };
  // Each piece is on the console before the pause that follows it, so the
  // pieces arrive apart by at least their pauses (1, 1, 1 and 2 seconds).
  const std::string pieces[] = {"    uses /m argument!", "!", "!", "\n  it's not very effective...\n\n",
                                "     dumping anyways\n"};
  const double pauses[] = {1, 1, 1, 2};
  std::string text;
  double previous = -1;
  for (int i = 0; i < 5; ++i) {
    text += pieces[i];
    const double at = arrived_by(text);
    ASSERT_LT(at, 1e9) << "piece " << i << " never arrived";
    if (i > 0) {
      EXPECT_GE(at - previous, pauses[i - 1] - 0.1) << "piece " << i << " came too soon after piece " << i - 1;
    }
    previous = at;
  }
  if (harness::windows_tool()) return;  // Wine draws the closing line's blanks as an erase
  EXPECT_EQ(result.out.substr(result.out.size() - done.size()), done);
}

// A portrait whose 1,744 bytes end at the image's last byte is dumped and
// inserted; one byte further, or with only its tiles inside, it is passed
// over with a warning by both commands.
TEST_F(ToolTest, TheImageEndBoundsBothCommands) {
  struct AtTheEnd {
    int slot;
    std::uint32_t address;
    std::uint32_t offset;
  };
  const AtTheEnd slots[] = {
      {0, 0x5FF930, 0x2FF930},  // 0x300000 - 1,744: ends at the last byte
      {1, 0x5FF931, 0x2FF931},  // its last byte one past the end
      {2, 0x5FF960, 0x2FF960},  // the tiles inside, the palette not
  };
  Bytes rom = romkit::blank_rom();
  for (const auto& s : slots) romkit::set_portrait_address(rom, s.slot, s.address);
  const Bytes data = romkit::random_bytes(romkit::portrait_bytes, 77);
  romkit::put_bytes(rom, 0x2FF930, data);
  write_rom(rom);

  auto result = run({"/dump", "rom_name.sfc"});
  EXPECT_EQ(result.out, "\rdumping: " + portrait_name(0) + "\n" + warning_for(1, 0x2FF931) + warning_for(2, 0x2FF960) + done);
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(harness::same_bytes(romkit::read_file(dir / portrait_file(0)), portrait_rom::expected_bitmap(data)));
  EXPECT_FALSE(fs::exists(dir / portrait_file(1)));
  EXPECT_FALSE(fs::exists(dir / portrait_file(2))) << "no bitmap with a palette the image does not hold";

  Bytes bitmap = romkit::read_file(dir / portrait_file(0));
  for (std::size_t i = 182; i < bitmap.size(); ++i) bitmap[i] = static_cast<std::uint8_t>(bitmap[i] ^ 3);
  romkit::write_file(dir / portrait_file(0), bitmap);
  romkit::write_file(dir / portrait_file(1), bitmap);
  romkit::write_file(dir / portrait_file(2), bitmap);
  result = run({"/insert", "rom_name.sfc"});
  std::string expected = portrait_rom::inserting_line(0, 0x5FF930, 0x2FF930, false);
  for (int slot : {1, 2}) {
    std::string warning = warning_for(slot, slots[slot].offset);
    expected += warning.replace(warning.find("not dumped"), 10, "not inserted");
  }
  for (int slot = 3; slot < 170; ++slot) expected += portrait_rom::compressed_line(slot, 0);
  EXPECT_EQ(result.out, expected);
  EXPECT_EQ(result.status, 0);
  const Bytes after = read_rom();
  EXPECT_EQ(after.size(), rom.size()) << "never lengthened";
  EXPECT_FALSE(harness::same_bytes(after, rom)) << "slot 0 is written";
  EXPECT_TRUE(harness::same_bytes(Bytes(after.begin(), after.begin() + 0x2FF930), Bytes(rom.begin(), rom.begin() + 0x2FF930)));
}

// The folder is made with the permissions the user's umask leaves, so other
// accounts can read a dump.
TEST_F(Dump, TheFolderFollowsTheUmask) {
  SKIP_FOR_WINDOWS_TOOL("POSIX permissions");
  for (const auto& [umask, mode] : {std::pair{"022", 0755u}, std::pair{"077", 0700u}}) {
    fs::remove_all(dir / "portraits");
    harness::RunOptions options;
    options.shell = std::string("umask ") + umask + "; exec \"$@\"";
    ASSERT_EQ(run({"/dump", "rom_name.sfc"}, options).status, 0);
    struct stat info {};
    ASSERT_EQ(stat((dir / "portraits").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode) << "umask " << umask;
  }
}

TEST_F(Dump, UncreatableBitmapEndsWithStatus73) {
  romkit::write_file(dir / "portraits", harness::bytes_of("a file, not a folder"));
  const auto result = run({"/dump", "rom_name.sfc"});
  EXPECT_EQ(result.out, "\nERROR: Cannot create bitmap image file " + portrait_name(0) + " for saving\n");
  EXPECT_EQ(result.status, 73);
}

TEST_F(Dump, UnwritableFolderEndsWithStatus73) {
  SKIP_FOR_WINDOWS_TOOL("runs the tool as another user");
  fs::create_directory(dir / "portraits");
  harness::hand_to_unprivileged_user(dir.path());
  chmod((dir / "portraits").c_str(), 0555);
  harness::RunOptions as_user;
  as_user.unprivileged = true;
  const auto result = run({"/dump", "rom_name.sfc"}, as_user);
  EXPECT_EQ(result.out, "\nERROR: Cannot create bitmap image file " + portrait_name(0) + " for saving\n");
  EXPECT_EQ(result.status, 73);
}

// A file-size limit below a portrait file's size (2,870 bytes for a BMP,
// about 1.9 KB for these portraits' PNGs) makes the first file's bytes fail
// to reach the disk once the file is written out at its close.
TEST_F(Dump, FailedWriteEndsWithStatus74) {
  SKIP_FOR_WINDOWS_TOOL("needs a POSIX file-size limit");
  harness::RunOptions limited;
  limited.shell = "ulimit -f 1; exec \"$@\"";  // 1 KB, and the shell leaves SIGXFSZ as it is
  for (const bool png : {false, true}) {
    const char* extension = png ? "png" : "bmp";
    const std::string name = portrait_name(0, extension), second = portrait_file(2, extension);
    const auto result = run(png ? std::vector<std::string>{"/dump", "/png", "rom_name.sfc"}
                                : std::vector<std::string>{"/dump", "rom_name.sfc"},
                            limited);
    EXPECT_EQ(result.out, "\nERROR: Cannot write bitmap image file " + name + "\n" + name +
                              " was removed, not left part-written; make room and dump again\n")
        << name;
    EXPECT_EQ(result.status, 74) << name;
    EXPECT_FALSE(fs::exists(dir / portrait_file(0, extension))) << name << ": nothing left that reads as a portrait";
    EXPECT_FALSE(fs::exists(dir / second)) << name << ": the dump stops at the failing file";
  }
}

// A full disk: a tmpfs of three pages mounted as the portraits folder (as
// root, which CI runs as): the files that fit are whole, the one that does
// not is removed, and the line says so.
TEST_F(Dump, AFullDiskLeavesNoPartFile) {
  SKIP_FOR_WINDOWS_TOOL("mounts a POSIX file system");
  if (!harness::running_as_root()) GTEST_SKIP() << "mounting a tmpfs needs root";
  fs::create_directory(dir / "portraits");
  const std::string folder = (dir / "portraits").string();
  if (harness::run_program("/bin/mount", {"-t", "tmpfs", "-o", "size=12k", "tmpfs", folder}, dir.path()).status != 0) {
    GTEST_SKIP() << "this machine does not let a tmpfs be mounted";
  }
  const auto result = run({"/dump", "rom_name.sfc"});
  std::vector<std::string> whole;
  std::string failed;
  for (const auto& s : portrait_rom::slots) {
    if (!s.fits) continue;
    if (!fs::exists(dir / portrait_file(s.slot))) {
      if (failed.empty()) failed = portrait_name(s.slot);
      continue;
    }
    EXPECT_TRUE(failed.empty()) << portrait_name(s.slot) << " written after a failed file";
    EXPECT_TRUE(harness::same_bytes(romkit::read_file(dir / portrait_file(s.slot)),
                                    portrait_rom::expected_bitmap(portrait_rom::portrait_bytes_of(s.slot))));
    whole.push_back(portrait_name(s.slot));
  }
  harness::run_program("/bin/umount", {folder}, dir.path());
  ASSERT_FALSE(failed.empty()) << "the tmpfs held every file";
  EXPECT_FALSE(whole.empty());
  EXPECT_EQ(result.status, 74);
  const std::string end = "\nERROR: Cannot write bitmap image file " + failed + "\n" + failed +
                          " was removed, not left part-written; make room and dump again\n";
  ASSERT_GE(result.out.size(), end.size());
  EXPECT_EQ(result.out.substr(result.out.size() - end.size()), end);
}

// Over a longer earlier file that shows the same portrait (a 256-entry table,
// 3,766 bytes): the new bytes do not reach past the limit, and nothing of the
// earlier file's is left behind them for /check or /insert to take.
TEST_F(Dump, AFailedWriteOverALongerFileLeavesNothingThatReads) {
  SKIP_FOR_WINDOWS_TOOL("needs a POSIX file-size limit");
  ASSERT_EQ(run({"/dump", "rom_name.sfc"}).status, 0);
  const Bytes dumped = romkit::read_file(dir / portrait_file(0));
  romkit::BitmapFields wide;
  wide.colour_table = Bytes(dumped.begin() + 54, dumped.begin() + 182);
  wide.colour_table.resize(1024, 0);
  wide.pixels = Bytes(dumped.begin() + 182, dumped.end());
  romkit::write_file(dir / portrait_file(0), romkit::build_bitmap(wide));
  ASSERT_EQ(romkit::read_file(dir / portrait_file(0)).size(), 3766u);
  harness::RunOptions limited;
  limited.shell = "ulimit -f 2; exec \"$@\"";  // 2 KB: the first 2,048 of the 2,870 bytes
  const auto result = run({"/dump", "rom_name.sfc"}, limited);
  EXPECT_EQ(result.status, 74);
  EXPECT_NE(result.out.find(portrait_name(0) + " was removed"), std::string::npos) << result.out;
  EXPECT_FALSE(fs::exists(dir / portrait_file(0)));
  const auto checked = run({"/check", "rom_name.sfc"});  // no file: the slot keeps the image's portrait
  EXPECT_NE(checked.out.find("1 slot has no file in portraits: it keeps the portrait the image holds\n"),
            std::string::npos)
      << checked.out;
  EXPECT_EQ(checked.status, 0);
}

}  // namespace

namespace {

// What a real decoder must see in a dumped bitmap: 48 x 56 pixels, top row
// first, each the RGB colour of its palette entry.
romkit::Bytes expected_rgb(int slot) {
  const Bytes data = portrait_rom::portrait_bytes_of(slot);
  Bytes rgb;
  for (const auto& row : romkit::picture_from_tiles(data)) {
    for (std::uint8_t index : row) {
      const auto colour = romkit::rgb_of_word(romkit::palette_word(data, index));
      rgb.insert(rgb.end(), colour.begin(), colour.end());
    }
  }
  return rgb;
}

TEST_F(Dump, ImageMagickDecodesTheDumpedBitmaps) {
  const std::string convert = harness::imagemagick_convert();
  REQUIRE_TOOL(convert, "ImageMagick (Debian's imagemagick)");
  ASSERT_EQ(run({"/dump", "rom_name.sfc"}).status, 0);
  for (int slot : {0, 169}) {
    const auto size = harness::run_program(convert, {portrait_file(slot), "-format", "%w %h", "info:"}, dir.path());
    EXPECT_EQ(size.out, "48 56");
    const auto pixels = harness::run_program(convert, {portrait_file(slot), "-depth", "8", "rgb:-"}, dir.path());
    ASSERT_EQ(pixels.status, 0) << pixels.err;
    EXPECT_TRUE(harness::same_bytes(harness::bytes_of(pixels.out), expected_rgb(slot))) << portrait_name(slot);
  }
}

TEST_F(Dump, PilDecodesTheDumpedBitmaps) {
  const std::string python = harness::python_with_pil();
  REQUIRE_TOOL(python, "Python's PIL (Debian's python3-pil)");
  ASSERT_EQ(run({"/dump", "rom_name.sfc"}).status, 0);
  const char* script =
      "import sys; from PIL import Image\n"
      "im = Image.open(sys.argv[1]); assert im.mode == 'P', im.mode\n"
      "sys.stdout.write('%d %d\\n' % im.size); sys.stdout.flush()\n"
      "sys.stdout.buffer.write(im.convert('RGB').tobytes())\n";
  for (int slot : {2, 168}) {
    const auto decoded = harness::run_program(python, {"-c", script, portrait_file(slot)}, dir.path());
    ASSERT_EQ(decoded.status, 0) << decoded.err;
    ASSERT_EQ(decoded.out.substr(0, 6), "48 56\n");
    EXPECT_TRUE(harness::same_bytes(harness::bytes_of(decoded.out.substr(6)), expected_rgb(slot))) << portrait_name(slot);
  }
}

}  // namespace
