// "/insert": what reaches the ROM image, byte for byte, its console text, and
// every way a bitmap is accepted or refused.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bitmap_builder.h"
#include "portrait_rom.h"
#include "tool_test.h"

namespace {

namespace fs = std::filesystem;
using portrait_rom::compressed_line;
using portrait_rom::inserting_line;
using portrait_rom::portrait_file;
using portrait_rom::portrait_name;
using romkit::BitmapFields;
using romkit::Bytes;

// As a 24-bit SNES address this is bank 0x98, whose low seven bits are 0x18; at 32 KB a bank, 0x18
// * 0x8000 gives the file offset 0x0C0000 on the next line. The two must change together, because
// the tests plant the address in the table and look for the bytes at the offset.
constexpr std::uint32_t slot0_address = 0x988000;
constexpr std::size_t slot0_offset = 0x0C0000;

// The 1,744 bytes a bitmap's colour table (first 32 entries, 128 bytes) and
// bottom-up pixels must become in the image.
Bytes expected_portrait(const Bytes& table, const Bytes& pixels) {
  // The expectation is rebuilt here from the bitmap's own data instead of being read back from the
  // tool. The tiles take 48 * 56 pixels at 5 bits, 1,680 bytes, and the 32 colour words after them
  // take 64.
  romkit::Picture picture = romkit::blank_picture();
  for (int y = 0; y < 56; ++y) {
    for (int x = 0; x < 48; ++x) {
      // Bitmap rows run bottom to top, so picture row 0 comes from file row 55, starting at pixel
      // 55 * 48 = 2640. The mask keeps the low five bits, so an index of 33 becomes 1 and stays
      // within the 32 colours.
      picture[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] =
          pixels[static_cast<std::size_t>((55 - y) * 48 + x)] & 31;
    }
  }
  Bytes out = romkit::tiles_from_picture(picture);
  for (std::size_t i = 0; i < 32; ++i) {
    // Table entries lie as blue, green, red and an unused byte. Each channel loses its low three
    // bits, and blue lands in the top five of the 15 used: blue 8, green 16, red 255 give 1 << 10
    // | 2 << 5 | 31 = 0x045F.
    const unsigned word = (table[4 * i] >> 3) << 10 | (table[4 * i + 1] >> 3) << 5 | table[4 * i + 2] >> 3;
    // The low byte goes first, as the SNES reads words: 0x045F is stored as 5F 04.
    out.push_back(static_cast<std::uint8_t>(word));
    out.push_back(static_cast<std::uint8_t>(word >> 8));
  }
  return out;
}

// The caller must keep at + n within b, since nothing is checked here.
Bytes slice(const Bytes& b, std::size_t at, std::size_t n) {
  return Bytes(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at + n));
}

// One ROM-resident portrait at slot 0; slots 1 to 169 are RAM-resident.
class InsertOne : public ToolTest {
 protected:
  void SetUp() override {
    Bytes rom = romkit::blank_rom();
    romkit::set_portrait_address(rom, 0, slot0_address);
    // Random content in the slot makes both outcomes visible: a refused bitmap must leave these
    // bytes alone, and an accepted one must replace all of them.
    romkit::put_bytes(rom, slot0_offset, romkit::random_bytes(romkit::portrait_bytes, 5));
    write_rom(rom);
    // The snapshot is the reference for later comparisons and lets a test restore the image
    // between cases.
    original = rom;
    fs::create_directory(dir / "portraits");
  }
  void put_bitmap(const Bytes& file) { romkit::write_file(dir / portrait_file(0), file); }
  // Slots 1 to 169 have no address set, so each is expected to report offset 0. A run that gets
  // past slot 0 must print these lines after it.
  static std::string rest_of_run() {
    std::string out;
    for (int slot = 1; slot < 170; ++slot) out += compressed_line(slot, 0);
    return out;
  }
  // Fixed seeds make each call return the same bitmap, so a case differs from the accepted one
  // just by what it changes. Built, it has 14 + 40 header bytes, 128 of colours and 2,688 of
  // pixels: 2,870 in all.
  static BitmapFields standard_fields() {
    BitmapFields fields;
    fields.colour_table = romkit::colour_table(32, 11);
    fields.pixels = romkit::random_pixels(12);
    return fields;
  }
  Bytes original;
};

// A case can spoil the bitmap at two stages: in the fields before building, or in the finished
// bytes, where truncation and raw overwrites belong. Both hooks are plain function pointers, so
// the lambdas given for them cannot capture anything.
struct RefusedCase {
  const char* what;
  void (*change_fields)(BitmapFields&);
  void (*change_file)(Bytes&);  // applied to the built file
  std::string out;
  int status;
};

void as_built(BitmapFields&) {}
void unchanged(Bytes&) {}

const std::string not_a_bitmap = "ERROR: " + portrait_name(0) + " does not appear to be a bitmap image\n";
const std::string not_8bit = "ERROR: bitmap must be indexed 8bit (" + portrait_name(0) + ")\n";
const std::string wrong_size = "ERROR: bitmap must be 48 pixels wide by 56 pixels tall (" + portrait_name(0) + ")\n";
const std::string os2 = "ERROR: " + portrait_name(0) + " is an OS/2 bitmap; save it as a Windows BMP or a PNG\n";
const std::string compressed = "ERROR: " + portrait_name(0) + " appears to be a compressed bitmap, no compression plz\n";
std::string cut_short(const char* part) {
  return std::string("ERROR: " + portrait_name(0) + " is cut short: the file ends inside its ") + part + "\n";
}
std::string more_then_cut(const char* part) { return cut_short(part); }  // no colour warning before the whole file is read

TEST_F(InsertOne, RefusedBitmapsNameTheFirstFailingCheck) {
  // Rows with two faults pin the order of the checks: signature before depth, depth before size,
  // size before compression. The largest values guard the arithmetic: in 32 bits, 14 + 0xFFFFFFFF
  // would wrap to 13 and put the colour table inside the file header, and bytes 10 to 13 set to FF
  // FF FF 7F give a pixel offset of 0x7FFFFFFF, where adding the 2,688 pixel bytes overflows a
  // signed int.
  const RefusedCase cases[] = {
      {"signature", [](BitmapFields& s) { s.signature = 0x4142; }, unchanged, not_a_bitmap, 65},
      {"signature wins over everything",
       [](BitmapFields& s) { s.signature = 0; s.bits_per_pixel = 24; s.width = 1; s.compression = 1; }, unchanged,
       not_a_bitmap, 65},
      {"empty file", as_built, [](Bytes& f) { f.clear(); }, not_a_bitmap, 65},
      {"one byte", as_built, [](Bytes& f) { f.resize(1); }, not_a_bitmap, 65},
      {"a text file", as_built, [](Bytes& f) { f = harness::bytes_of("hello, world\n"); }, not_a_bitmap, 65},
      {"4 bits per pixel", [](BitmapFields& s) { s.bits_per_pixel = 4; }, unchanged, not_8bit, 65},
      {"24 bits and wrong size", [](BitmapFields& s) { s.bits_per_pixel = 24; s.width = 40; }, unchanged, not_8bit, 65},
      {"an OS/2 bitmap's 12-byte header", [](BitmapFields& s) { s.info_header_size = 12; }, unchanged, os2, 65},
      {"OS/2 wins over a cut header", [](BitmapFields& s) { s.info_header_size = 12; }, [](Bytes& f) { f.resize(30); },
       os2, 65},
      {"48 x 64", [](BitmapFields& s) { s.height = 64; }, unchanged, wrong_size, 65},
      {"40 x 56", [](BitmapFields& s) { s.width = 40; }, unchanged, wrong_size, 65},
      {"top-down", [](BitmapFields& s) { s.height = -56; }, unchanged, wrong_size, 65},
      {"extreme sizes", [](BitmapFields& s) { s.width = 0x7FFFFFFF; s.height = -0x7FFFFFFF - 1; }, unchanged, wrong_size, 65},
      {"size wins over compression", [](BitmapFields& s) { s.width = 0; s.compression = 1; }, unchanged, wrong_size, 65},
      {"RLE8", [](BitmapFields& s) { s.compression = 1; }, unchanged, compressed, 65},
      {"bit fields", [](BitmapFields& s) { s.compression = 3; }, unchanged, compressed, 65},
      {"header cut at 30", as_built, [](Bytes& f) { f.resize(30); }, cut_short("header"), 65},
      {"colour table cut", as_built, [](Bytes& f) { f.resize(100); }, cut_short("colour table"), 65},
      {"information header size at its maximum", [](BitmapFields& s) { s.info_header_size = 0xFFFFFFFF; }, unchanged,
       cut_short("colour table"), 65},
      {"colours used at its maximum", [](BitmapFields& s) { s.colours_used = 0xFFFFFFFF; }, [](Bytes& f) { f.resize(150); },
       more_then_cut("colour table"), 65},
      {"pixels cut by one byte", as_built, [](Bytes& f) { f.resize(2869); }, cut_short("pixels"), 65},
      {"pixels 1 MB away, cut by one byte", [](BitmapFields& s) { s.pixel_offset = 1 << 20; },
       [](Bytes& f) { f.pop_back(); }, cut_short("pixels"), 65},
      {"pixel offset past the end", as_built, [](Bytes& f) { f[10] = 0xFF, f[11] = 0xFF, f[12] = 0xFF, f[13] = 0x7F; },
       cut_short("pixels"), 65},
  };
  // The image is not rewritten between cases, because each refusal must leave it as it was. If one
  // case does alter it, the image check of the cases after it fails too, so look at the first
  // failure.
  for (const auto& c : cases) {
    BitmapFields fields = standard_fields();
    c.change_fields(fields);
    Bytes file = romkit::build_bitmap(fields);
    c.change_file(file);
    put_bitmap(file);
    const auto result = run({"/insert", "rom_name.sfc"});
    EXPECT_EQ(result.out, c.out) << c.what;
    EXPECT_EQ(result.status, c.status) << c.what;
    EXPECT_TRUE(harness::same_bytes(read_rom(), original)) << c.what << ": nothing reaches the image";
  }
}

TEST_F(InsertOne, UnopenableBitmapsEndWithStatus66) {
  fs::create_directory(dir / portrait_file(0));  // a folder named like the bitmap
  auto result = run({"/insert", "rom_name.sfc"});
  EXPECT_EQ(result.out, "ERROR: Cannot open bitmap image file " + portrait_name(0) + "\n");
  EXPECT_EQ(result.status, 66);
  fs::remove(dir / portrait_file(0));
  // No file at all: the slot keeps the image's portrait, one line counting such slots.
  for (const char* command : {"/insert", "/check"}) {
    result = run({command, "rom_name.sfc"});
    EXPECT_EQ(result.out, rest_of_run() + "1 slot has no file in portraits: it keeps the portrait the image holds\n" +
                              (std::string(command) == "/check" ? "Checked: 0 ready to insert, 0 refused\n" : ""))
        << command << ": missing";
    EXPECT_EQ(result.status, 0) << command;
  }
  fs::remove(dir / "portraits");
  // With no folder at all, one line says so, for the insert and the check alike.
  const std::string no_folder = "ERROR: There is no portraits folder here: run /dump first to write the portrait files into it\n";
  for (const char* command : {"/insert", "/check"}) {
    result = run({command, "rom_name.sfc"});
    EXPECT_EQ(result.out, no_folder) << command << ": no portraits folder";
    EXPECT_EQ(result.status, 66) << command;
  }
  EXPECT_FALSE(fs::exists(dir / "portraits")) << "the insert never creates the folder";
  EXPECT_TRUE(harness::same_bytes(read_rom(), original));
}

// A read-only file: the in-place insert takes it when it changes nothing (it
// only reads it), and refuses it, as it always has, when it changes the
// portrait; /check says which; the patches take it.
TEST_F(InsertOne, AReadOnlyBitmapIsRefusedOnlyWhenItChangesThePortrait) {
  SKIP_FOR_WINDOWS_TOOL("runs the tool as another user");
  const std::string refusal = "ERROR: " + portrait_name(0) +
                              " is read-only: the in-place insert takes a read-only file only when it changes nothing; "
                              "make it writable, or /insert /bps takes it\n";
  struct Case {
    const char* what;
    Bytes file;
    std::string inserted, checked;
    int status;
  };
  const Case cases[] = {
      {"a new portrait", romkit::build_bitmap(standard_fields()), refusal,
       refusal + rest_of_run() + "Checked: 0 ready to insert, 1 refused\n", 66},
      {"the image's own portrait", portrait_rom::expected_bitmap(slice(original, slot0_offset, romkit::portrait_bytes)),
       inserting_line(0, slot0_address, slot0_offset, false) + rest_of_run(),
       rest_of_run() + "Checked: 1 ready to insert, 0 refused\n", 0},
  };
  harness::RunOptions as_user;
  as_user.unprivileged = true;
  for (const auto& c : cases) {
    fs::remove(dir / portrait_file(0));
    put_bitmap(c.file);
    harness::hand_to_unprivileged_user(dir.path());
    chmod((dir / portrait_file(0)).c_str(), 0444);
    auto result = run({"/insert", "rom_name.sfc"}, as_user);
    EXPECT_EQ(result.out, c.inserted) << c.what;
    EXPECT_EQ(result.status, c.status) << c.what;
    EXPECT_TRUE(harness::same_bytes(read_rom(), original)) << c.what;
    result = run({"/check", "rom_name.sfc"}, as_user);
    EXPECT_EQ(result.out, c.checked) << c.what;
    EXPECT_EQ(result.status, c.status) << c.what << ": the status the insert ends with";
    for (const char* format : {"/ips", "/bps"}) {
      result = run({"/insert", format, "rom_name.sfc"}, as_user);
      EXPECT_EQ(result.status, 0) << c.what << ", " << format << ": " << result.out;
    }
    EXPECT_TRUE(harness::same_bytes(read_rom(), original)) << c.what;
  }
}

// On a read-only mount (a tmpfs remounted read-only, as root, which CI runs
// as) /check reads the image and every portrait file; the in-place insert,
// which opens both for writing, is refused at the image.
TEST_F(InsertOne, ACheckOnAReadOnlyMountReadsEveryFile) {
  SKIP_FOR_WINDOWS_TOOL("mounts a POSIX file system");
  if (!harness::running_as_root()) GTEST_SKIP() << "mounting a tmpfs needs root";
  const std::string mounted = (dir / "ro").string();
  fs::create_directory(mounted);
  if (harness::run_program("/bin/mount", {"-t", "tmpfs", "-o", "size=8m", "tmpfs", mounted}, dir.path()).status != 0) {
    GTEST_SKIP() << "this machine does not let a tmpfs be mounted";
  }
  fs::create_directory(dir / "ro" / "portraits");
  romkit::write_file(dir / "ro" / "rom_name.sfc", original);
  romkit::write_file(dir / "ro" / portrait_file(0), romkit::build_bitmap(standard_fields()));
  const bool read_only =
      harness::run_program("/bin/mount", {"-o", "remount,ro", mounted}, dir.path()).status == 0;
  harness::RunResult checked, inserted;
  if (read_only) {
    checked = harness::run_tool({"/check", "rom_name.sfc"}, dir / "ro");
    inserted = harness::run_tool({"/insert", "rom_name.sfc"}, dir / "ro");
  }
  harness::run_program("/bin/umount", {mounted}, dir.path());
  if (!read_only) GTEST_SKIP() << "the tmpfs could not be made read-only";
  EXPECT_EQ(checked.out, "ERROR: " + portrait_name(0) +
                            " is read-only: the in-place insert takes a read-only file only when it changes nothing; "
                            "make it writable, or /insert /bps takes it\n" +
                            rest_of_run() + "Checked: 0 ready to insert, 1 refused\n");
  EXPECT_EQ(checked.status, 66) << "the file changes the portrait: the in-place insert would refuse it";
  EXPECT_EQ(inserted.out, "ERROR: Cannot open rom file rom_name.sfc\n");
  EXPECT_EQ(inserted.status, 66);
}

struct AcceptedCase {
  const char* what;
  void (*change)(BitmapFields&);
  std::string warning;
  int table_entries;  // entries the image takes from the file; the rest are black
};

const std::string more = "WARNING: bitmap " + portrait_name(0) + " has more than 32 colors, using first 32 only\n";
const std::string less = "WARNING: bitmap " + portrait_name(0) + " has less than 32 colors, no biggie\n";

// A table of 256 entries whose entries past 31 repeat entry 0, as editors pad
// a table: no colour is left out.
void pad_with_entry_0(BitmapFields& s) {
  s.colour_table = romkit::colour_table(32, 11);
  for (int i = 32; i < 256; ++i) s.colour_table.insert(s.colour_table.end(), s.colour_table.begin(), s.colour_table.begin() + 4);
}

TEST_F(InsertOne, AcceptedBitmapsLandInTheImageExactly) {
  const AcceptedCase cases[] = {
      {"as the dump writes it", [](BitmapFields&) {}, "", 32},
      {"33 colours, the 33rd unused", [](BitmapFields& s) { s.colours_used = 33; s.colour_table = romkit::colour_table(33, 11); }, "", 32},
      {"34 colours, the last two unused", [](BitmapFields& s) { s.colours_used = 34; s.colour_table = romkit::colour_table(34, 11); }, more, 32},
      {"31 colours", [](BitmapFields& s) { s.colours_used = 31; s.colour_table = romkit::colour_table(31, 11); }, less, 31},
      {"0: a full 256-entry table", [](BitmapFields& s) { s.colours_used = 0; s.colour_table = romkit::colour_table(256, 11); }, more, 32},
      {"0, its entries past 31 repeating entry 0", [](BitmapFields& s) { s.colours_used = 0; pad_with_entry_0(s); }, "", 32},
      {"256 entries past 31 repeating entry 0", [](BitmapFields& s) { s.colours_used = 256; pad_with_entry_0(s); }, "", 32},
      {"256 colours at 1,078", [](BitmapFields& s) { s.colours_used = 256; s.colour_table = romkit::colour_table(256, 11); }, more, 32},
      {"16 colours, pixels at 118", [](BitmapFields& s) { s.colours_used = 16; s.colour_table = romkit::colour_table(16, 11); }, less, 16},
      {"108-byte header", [](BitmapFields& s) { s.info_header_size = 108; }, "", 32},
      {"124-byte header, 256 colours", [](BitmapFields& s) {
         s.info_header_size = 124; s.colours_used = 256; s.colour_table = romkit::colour_table(256, 11); }, more, 32},
      {"unchecked fields", [](BitmapFields& s) {
         s.planes = 7; s.file_size = 1; s.image_size = 0; s.colours_important = 0xFFFFFFFF; }, "", 32},
      {"pixels after a gap", [](BitmapFields& s) { s.pixel_offset = 400; }, "", 32},
      {"pixels after a gap of 1 MB", [](BitmapFields& s) { s.pixel_offset = 182 + (1 << 20); }, "", 32},
  };
  for (const auto& c : cases) {
    BitmapFields fields = standard_fields();
    c.change(fields);
    put_bitmap(romkit::build_bitmap(fields));
    const auto result = run({"/insert", "rom_name.sfc"});
    EXPECT_EQ(result.out, c.warning + inserting_line(0, slot0_address, slot0_offset, false) + rest_of_run()) << c.what;
    EXPECT_EQ(result.status, 0) << c.what;
    Bytes table(128, 0);
    std::copy(fields.colour_table.begin(), fields.colour_table.begin() + 4 * c.table_entries, table.begin());
    Bytes expected = original;
    romkit::put_bytes(expected, slot0_offset, expected_portrait(table, fields.pixels));
    EXPECT_TRUE(harness::same_bytes(read_rom(), expected)) << c.what;
    write_rom(original);
  }
}

// The image with portraits of every kind, dumped first.
class InsertAfterDump : public ToolTest {
 protected:
  void SetUp() override {
    original = portrait_rom::image();
    write_rom(original);
    // The dump supplies the bitmaps that the tests insert again. A fatal assertion in SetUp keeps
    // the test body from running without them.
    ASSERT_EQ(run({"/dump", "rom_name.sfc"}).status, 0);
  }
  // stop_at is the first slot left out: 170 covers the full run, and 10 ends after slot 9.
  static std::string expected_console(bool snes, int stop_at = 170) {
    return portrait_rom::insert_console(snes, 0, stop_at);
  }
  Bytes round_tripped() const { return portrait_rom::round_tripped(original); }
  Bytes original;
};

TEST_F(InsertAfterDump, UnchangedBitmapsGiveBackTheImage) {
  const auto result = run({"/insert", "rom_name.sfc"});
  EXPECT_EQ(result.out, expected_console(false));
  EXPECT_EQ(result.status, 0);
  // The comparison is with the round-tripped image rather than with original, so the expected
  // effect of a dump and insert on the bytes is defined in one place for these tests.
  EXPECT_TRUE(harness::same_bytes(read_rom(), round_tripped()));
  EXPECT_EQ(read_rom().size(), original.size()) << "the image is never lengthened";
}

TEST_F(InsertAfterDump, WithMTheLinesNameSnesAddresses) {
  const auto result = run({"/insert", "/m", "rom_name.sfc"});
  EXPECT_EQ(result.out, expected_console(true));
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(harness::same_bytes(read_rom(), round_tripped()));
}

// Every bitmap changed, so that a written slot shows.
void change_every_bitmap(const std::filesystem::path& dir) {
  for (const auto& s : portrait_rom::slots) {
    if (!s.fits) continue;
    Bytes file = romkit::read_file(dir / portrait_file(s.slot));
    for (std::size_t i = 182; i < file.size(); ++i) file[i] = static_cast<std::uint8_t>(file[i] ^ 1);
    romkit::write_file(dir / portrait_file(s.slot), file);
  }
}

// The insert reads and converts every file before it writes: a refused one,
// however late, leaves the image byte for byte as it was.
TEST_F(InsertAfterDump, ARefusedBitmapLeavesTheImageAsItWas) {
  change_every_bitmap(dir.path());
  romkit::write_file(dir / portrait_file(168), harness::bytes_of("not a bitmap"));
  const auto result = run({"/insert", "rom_name.sfc"});
  EXPECT_EQ(result.out,
            expected_console(false, 168) + "ERROR: " + portrait_name(168) + " does not appear to be a bitmap image\n");
  EXPECT_EQ(result.status, 65);
  EXPECT_TRUE(harness::same_bytes(read_rom(), original));
}

// A slot with no file keeps the portrait the image holds; the others go in.
TEST_F(InsertAfterDump, ASlotWithNoFileKeepsItsPortrait) {
  change_every_bitmap(dir.path());
  fs::remove(dir / portrait_file(10));
  const auto result = run({"/insert", "rom_name.sfc"});
  EXPECT_EQ(result.out, expected_console(false, 10) + portrait_rom::insert_console(false, 11, 170) +
                            "1 slot has no file in portraits: it keeps the portrait the image holds\n");
  EXPECT_EQ(result.status, 0);
  const Bytes rom = read_rom();
  for (const auto& s : portrait_rom::slots) {
    if (!s.fits) continue;
    const bool written = s.slot != 10;
    EXPECT_EQ(slice(rom, s.offset, romkit::tile_bytes) == slice(original, s.offset, romkit::tile_bytes), !written)
        << "slot " << s.slot << (written ? " must be written" : " must be untouched");
  }
}

// A write that fails (past a file-size limit) puts back what the burst
// wrote before it: the image is as it was.
TEST_F(InsertAfterDump, FailedRomWriteEndsWithStatus74) {
  SKIP_FOR_WINDOWS_TOOL("needs a POSIX file-size limit");
  change_every_bitmap(dir.path());
  harness::RunOptions limited;
  limited.shell = "ulimit -f 1024; exec \"$@\"";  // 1 MB: slot 168 lies at 0x100000, after slots 2, 0 and 10
  const auto result = run({"/insert", "rom_name.sfc"}, limited);
  EXPECT_EQ(result.out, expected_console(false) +
                            "ERROR: Cannot write rom file rom_name.sfc: nothing inserted, the image is as it was\n");
  EXPECT_EQ(result.status, 74);
  EXPECT_TRUE(harness::same_bytes(read_rom(), original));
}

// A signal before the burst of writes ends the insert with nothing written;
// one that comes during it waits until every portrait is written. The tool
// stops itself at each moment (TVN_STOP_AT), and the shell, as a user's
// shell with job control sees it stop, signals it and lets it go on.
TEST_F(InsertAfterDump, ASignalLeavesTheImageAsItWasOrWhollyInserted) {
  SKIP_FOR_WINDOWS_TOOL("POSIX signals from a shell");
  change_every_bitmap(dir.path());
  write_rom(original, "reference.sfc");
  ASSERT_EQ(run({"/insert", "reference.sfc"}).status, 0);
  const Bytes inserted = read_rom("reference.sfc");
  ASSERT_FALSE(harness::same_bytes(inserted, original));
  struct Moment {
    const char* name;
    bool written;  // the image afterwards: every new portrait, or as it was
  };
  for (const Moment moment : {Moment{"burst", false}, Moment{"first-write", true}}) {
    for (const auto& [signal, status] : {std::pair{"TERM", 143}, std::pair{"INT", 130}, std::pair{"HUP", 129}}) {
      write_rom(original);
      harness::RunOptions options;
      options.shell = std::string("{ set -m; ulimit -c 0\n") + "TVN_STOP_AT=" + moment.name +
                      " \"$@\" >/dev/null & pid=$!\n"
                      "wait $pid; s=$?\n"  // 147: stopped
                      "[ $s = 147 ] || { echo \"not stopped: $s\"; exit 0; }\n"
                      "kill -" + signal + " $pid; kill -CONT $pid\n"
                      "wait $pid; s=$?; while [ $s = 147 ]; do wait $pid; s=$?; done\n"
                      "echo \"ended $s\"; } 2>/dev/null";
      const auto result = run({"/insert", "rom_name.sfc"}, options);
      const std::string what = std::string(moment.name) + " SIG" + signal;
      EXPECT_EQ(result.out, "ended " + std::to_string(status) + "\n") << what;
      EXPECT_TRUE(harness::same_bytes(read_rom(), moment.written ? inserted : original)) << what;
    }
  }
}

// Started with standard streams closed, the tool must not take their
// descriptors for the image or a bitmap and then print its console text there.
TEST_F(InsertAfterDump, ClosedStandardStreamsReachNoFile) {
  SKIP_FOR_WINDOWS_TOOL("closes descriptors as a POSIX shell does; under Wine the C runtime keeps its first three descriptors for itself");
  std::vector<std::pair<int, Bytes>> bitmaps;
  for (const auto& s : portrait_rom::slots) {
    if (s.fits) bitmaps.emplace_back(s.slot, romkit::read_file(dir / portrait_file(s.slot)));
  }
  // POSIX open returns the lowest free descriptor, so with stdout closed the next file opened
  // could become descriptor 1 and receive the console text. The second command closes all three
  // streams. Console text is not checked, as it has nowhere to go.
  for (const char* shell : {"exec \"$@\" >&-", "exec \"$@\" <&- >&- 2>&-"}) {
    write_rom(original);
    harness::RunOptions closed;
    closed.shell = shell;
    const auto result = run({"/insert", "rom_name.sfc"}, closed);
    EXPECT_EQ(result.status, 0) << shell;
    EXPECT_TRUE(harness::same_bytes(read_rom(), round_tripped())) << shell << ": only the slots' bytes change";
    for (const auto& [slot, bytes] : bitmaps) {
      EXPECT_TRUE(harness::same_bytes(romkit::read_file(dir / portrait_file(slot)), bytes)) << shell << ", slot " << slot;
    }
  }
}

// Console text that cannot be written (a full disk, a pipe whose reader is
// gone) ends the command with 74, not 0, once its work is done: the insert's
// portraits and the patch are all written.
TEST_F(InsertAfterDump, OutputThatCannotBeWrittenEndsWith74) {
  SKIP_FOR_WINDOWS_TOOL("/dev/full and a shell's closed pipe");
  struct Stream {
    const char* what;
    const char* shell;
  };
  // There is no exec here, because the shell must survive to echo the tool's status, the only text
  // left to capture. In the pipe case, wait makes sure the reader has exited; otherwise the output
  // could still fit in the pipe's buffer and the write would succeed.
  const Stream streams[] = {
      {"a full disk", "\"$@\" >/dev/full; echo $?"},
      {"a closed pipe", "exec 3> >(exit 0); wait $!; \"$@\" >&3; echo $?"},
  };
  // The plain insert must stay last: the image check after the loop looks at what the final
  // command left behind.
  const std::vector<std::vector<std::string>> commands = {
      {"/display", "/faces", "rom_name.sfc"}, {"/display", "/names", "rom_name.sfc"},
      {"/display", "/slots", "rom_name.sfc"}, {"/check", "rom_name.sfc"},
      {"/dump", "rom_name.sfc"},              {"/insert", "/bps", "rom_name.sfc"},
      {"/insert", "rom_name.sfc"},
  };
  for (const auto& stream : streams) {
    harness::RunOptions options;
    options.shell = stream.shell;
    for (const auto& args : commands) {
      write_rom(original);
      // Removing the patch before each command, the last one included, means that the one found at
      // the end can only come from the separate run after the loop.
      fs::remove(dir / "rom_name.bps");
      const auto result = run(args, options);
      EXPECT_EQ(result.out, "74\n") << stream.what << ": " << args[0] << " " << args[1];
    }
    EXPECT_TRUE(harness::same_bytes(read_rom(), round_tripped())) << stream.what << ": every portrait inserted";
    write_rom(original);
    ASSERT_EQ(run({"/insert", "/bps", "rom_name.sfc"}, options).out, "74\n");
    EXPECT_TRUE(fs::exists(dir / "rom_name.bps")) << stream.what << ": the patch is written";
  }
}

// A command that failed keeps its own status when its output fails too: the
// 74 of a lost console text is only for a command that did what it was asked.
TEST_F(InsertAfterDump, AFailedCommandKeepsItsStatusWhenItsOutputFails) {
  SKIP_FOR_WINDOWS_TOOL("/dev/full and a shell's closed pipe");
  struct Failed {
    std::vector<std::string> args;
    int status;
  };
  romkit::write_file(dir / portrait_file(2), harness::bytes_of("not a bitmap"));
  const Failed commands[] = {
      {{"/dump", "missing.sfc"}, 66},
      {{"/insert", "missing.sfc"}, 66},
      {{"/check", "rom_name.sfc"}, 65},
      {{"/insert", "/bps", "rom_name.sfc"}, 65},
      {{"/dump"}, 64},
  };
  for (const char* shell : {"\"$@\" >/dev/full; echo $?", "exec 3> >(exit 0); wait $!; \"$@\" >&3; echo $?"}) {
    harness::RunOptions options;
    options.shell = shell;
    for (const auto& c : commands) {
      const auto result = run(c.args, options);
      EXPECT_EQ(result.out, std::to_string(c.status) + "\n") << shell << ": " << command_line(c.args);
    }
  }
}

// An empty file is no image: refused as too short, and left empty.
TEST_F(ToolTest, AnEmptyImageIsRefused) {
  write_rom({});
  const auto result = run({"/insert", "rom_name.sfc"});
  EXPECT_EQ(result.out, "ERROR: rom_name.sfc is too short to be a ROM image of Torvane TE (U): 0 bytes, where the image is 3145728\n");
  EXPECT_EQ(result.status, 65);
  EXPECT_TRUE(read_rom().empty());
}

// Two different edits of one portrait's bytes: neither is written, and the
// line names both files.
TEST_F(ToolTest, TwoSlotsAtOneOffsetWithDifferentEditsAreRefused) {
  Bytes rom = romkit::blank_rom();
  romkit::set_portrait_address(rom, 4, slot0_address);
  romkit::set_portrait_address(rom, 9, slot0_address | 0x800000);  // the mirror bank: the same offset
  write_rom(rom);
  fs::create_directory(dir / "portraits");
  BitmapFields four, nine;
  four.colour_table = romkit::colour_table(32, 40);
  four.pixels = romkit::random_pixels(41);
  nine.colour_table = romkit::colour_table(32, 90);
  nine.pixels = romkit::random_pixels(91);
  romkit::write_file(dir / portrait_file(4), romkit::build_bitmap(four));
  romkit::write_file(dir / portrait_file(9), romkit::build_bitmap(nine));
  const auto result = run({"/insert", "rom_name.sfc"});
  EXPECT_NE(result.out.find("ERROR: " + portrait_name(9) + " and " + portrait_name(4) +
                            " are two different edits of the same bytes of the image (portraits 0x09 and 0x04), so "
                            "neither is inserted: edit one of them and put the other back as the dump wrote it\n"),
            std::string::npos)
      << result.out;
  EXPECT_EQ(result.out.find("inserting " + portrait_name(4)), std::string::npos) << result.out;
  EXPECT_EQ(result.status, 65);
  EXPECT_TRUE(harness::same_bytes(read_rom(), rom)) << "nothing of either written";
}

}  // namespace
