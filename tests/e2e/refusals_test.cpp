// Refusals that point at the right file: each refused portrait file is named
// on its own line, by /insert and /check alike; a file that is not a regular
// file is refused at once; and no output is ever written through a name that
// is the ROM image.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bitmap_builder.h"
#include "portrait_rom.h"
#include "tool_test.h"

namespace {

namespace fs = std::filesystem;
using romkit::BitmapFields;
using romkit::Bytes;

constexpr int resident = 6;  // slots 0 to 5 lie in the image; the rest are RAM-resident
// The last resident slot, so that /insert has five good portraits to report before it, and /check
// has only RAM-resident slots left to report after it.
constexpr int bad_slot = 5;

// Slots lie 2 KB apart, more than the 1,744 bytes of a portrait, so they never overlap. Slot 5 is
// at 0x988000 + 5 * 0x800 = 0x98A800.
std::uint32_t address_of(int slot) { return 0x988000u + 0x800u * static_cast<std::uint32_t>(slot); }

std::string file_of(int slot, const char* extension) { return portrait_rom::portrait_file(slot, extension); }

std::string name_of(int slot, const char* extension) { return portrait_rom::portrait_name(slot, extension); }

// An OS/2 bitmap of the portrait's size, 8 bits a pixel: a 12-byte core
// header with 16-bit sizes and 3-byte colour-table entries.
Bytes os2_bitmap() {
  // The pixel offset at byte 10 is 14 (file header) + 12 (core header) + 96 (32 colours of 3
  // bytes) = 122, which still fits in one byte. The core header then gives 48 x 56, one plane and
  // 8 bits a pixel. That leaves the header's kind as what sets this file apart.
  Bytes file = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 14 + 12 + 96, 0, 0, 0, 12, 0, 0, 0, 48, 0, 56, 0, 1, 0, 8, 0};
  const Bytes table = romkit::random_bytes(96, 3);
  file.insert(file.end(), table.begin(), table.end());
  const Bytes pixels = romkit::random_pixels(4);
  file.insert(file.end(), pixels.begin(), pixels.end());
  return file;
}

// Builds a bitmap with a single deviation: `change` runs after the colour table and pixels are set
// and before the file is built, so whatever it leaves alone keeps its value. It is a plain
// function pointer, so the lambdas passed in cannot capture anything.
Bytes bitmap_with(void (*change)(BitmapFields&)) {
  BitmapFields fields;
  fields.colour_table = romkit::colour_table(32, 11);
  fields.pixels = romkit::random_pixels(12);
  change(fields);
  return romkit::build_bitmap(fields);
}

class Refusals : public ToolTest {
 protected:
  // Leaves every test with an image on disk and both a BMP and a PNG of each resident slot. The
  // image must be written before the dumps, which read it, and both dumps are needed because the
  // tests spoil slot 5 in either format.
  void SetUp() override {
    original = romkit::blank_rom();
    for (int slot = 0; slot < resident; ++slot) {
      romkit::set_portrait_address(original, slot, address_of(slot));
      // A different seed for each slot, 50 to 55, gives each portrait its own bytes.
      romkit::put_bytes(original, romkit::lorom_offset(address_of(slot)),
                        romkit::random_bytes(romkit::portrait_bytes, 50u + static_cast<std::uint32_t>(slot)));
    }
    write_rom(original);
    ASSERT_EQ(run({"/dump", "rom_name.sfc"}).status, 0);
    ASSERT_EQ(run({"/dump", "/png", "rom_name.sfc"}).status, 0);
  }
  // What /insert prints for slots 0 to 4, and what /check prints after slot 5.
  static std::string inserted_before_bad(const char* extension) {
    std::string out;
    // Stops short of slot 5, since /insert ends at the refused file. For slot 1 the line names
    // offset 0x0C0800, from address 0x988800.
    for (int slot = 0; slot < bad_slot; ++slot) {
      char text[128];
      std::snprintf(text, sizeof text, "inserting %s into ROM file location 0x%06X\n", name_of(slot, extension).c_str(),
                    static_cast<unsigned>(romkit::lorom_offset(address_of(slot))));
      out += text;
    }
    return out;
  }
  static std::string checked_after_bad() {
    std::string out;
    // Unlike /insert, /check goes on after a refusal, so slots 6 to 169 still get their lines,
    // with the address 0 that SetUp left them.
    for (int slot = resident; slot < 170; ++slot) out += portrait_rom::compressed_line(slot, 0);
    // The five ready slots appear only in this count; /check prints no line of their own for them.
    return out + "Checked: 5 ready to insert, 1 refused\n";
  }
  Bytes original;
};

// One way to spoil slot 5's file. Exactly one of `bytes` and `python` is set: a null `bytes` means
// that the dumped file is edited with PIL instead of being replaced.
struct BadFile {
  const char* what;
  const char* extension;      // "bmp" or "png"
  Bytes (*bytes)();           // the file, or
  const char* python;         // PIL on the dumped file: im (opened), f (its name)
  std::string line;           // the refusal, naming slot 05's file
  int status;
};

TEST_F(Refusals, EachRefusedFileIsNamedOnItsOwnLineByInsertAndCheck) {
  const std::string bmp = name_of(bad_slot, "bmp"), png = name_of(bad_slot, "png");
  // The BMP cases come first and build their files in C++, so they have all run before the PNG
  // cases ask for Python.
  const BadFile cases[] = {
      {"a 24-bit BMP", "bmp", [] { return bitmap_with([](BitmapFields& f) { f.bits_per_pixel = 24; }); }, nullptr,
       "ERROR: bitmap must be indexed 8bit (" + bmp + ")\n", 65},
      {"a 4-bit BMP", "bmp", [] { return bitmap_with([](BitmapFields& f) { f.bits_per_pixel = 4; }); }, nullptr,
       "ERROR: bitmap must be indexed 8bit (" + bmp + ")\n", 65},
      {"a 40 x 56 BMP", "bmp", [] { return bitmap_with([](BitmapFields& f) { f.width = 40; }); }, nullptr,
       "ERROR: bitmap must be 48 pixels wide by 56 pixels tall (" + bmp + ")\n", 65},
      {"an OS/2 BMP", "bmp", os2_bitmap, nullptr,
       "ERROR: " + bmp + " is an OS/2 bitmap; save it as a Windows BMP or a PNG\n", 65},
      {"an RLE8 BMP", "bmp", [] { return bitmap_with([](BitmapFields& f) { f.compression = 1; }); }, nullptr,
       "ERROR: " + bmp + " appears to be a compressed bitmap, no compression plz\n", 65},
      {"a PNG of another size", "png", nullptr, "im.resize((48, 50)).save(f)\n",
       "ERROR: " + png + " is 48 x 50 pixels; portraits are 48 x 56\n", 65},
      {"a transparent PNG", "png", nullptr, "im = im.convert('RGBA'); im.putpixel((3, 3), (0, 0, 0, 0)); im.save(f)\n",
       "ERROR: " + png +
           " has transparent pixels; the game has none: flatten the picture onto a background colour, or save it "
           "without alpha\n",
       65},
  };
  const std::string python = harness::python_with_pil();
  for (const auto& c : cases) {
    const std::string file = file_of(bad_slot, c.extension);
    // Kept so that the file can be put back after the case; the PNG edits also start from this
    // dumped picture.
    const Bytes dumped = romkit::read_file(dir / file);
    if (c.bytes != nullptr) {
      romkit::write_file(dir / file, c.bytes());
    } else {
      REQUIRE_TOOL(python, "Python's PIL (Debian's python3-pil)");
      // With "-c", the argument after the script becomes sys.argv[1]. The file's name is relative,
      // so the program has to run in the test's directory.
      const auto edit = harness::run_program(
          python, {"-c", std::string("import sys\nfrom PIL import Image\nf = sys.argv[1]\nim = Image.open(f)\n") + c.python, file},
          dir.path());
      ASSERT_EQ(edit.status, 0) << c.what << ": " << edit.err;
    }
    std::vector<std::string> insert = {"/insert", "rom_name.sfc"}, check = {"/check", "rom_name.sfc"};
    if (std::string(c.extension) == "png") {
      // The option goes between the command and the image's name: "/insert", "/png",
      // "rom_name.sfc".
      insert.insert(insert.begin() + 1, "/png");
      check.insert(check.begin() + 1, "/png");
    }
    const auto checked = run(check);
    // The refusal comes first because slots 0 to 4 print nothing under /check and slot 5 is the
    // first with something to say.
    EXPECT_EQ(checked.out, c.line + checked_after_bad()) << c.what;
    EXPECT_EQ(checked.status, c.status) << c.what;
    const auto inserted = run(insert);
    // Here the refusal comes last: nothing may follow it, neither the RAM-resident slots nor a
    // summary.
    EXPECT_EQ(inserted.out, inserted_before_bad(c.extension) + c.line) << c.what << ": the line before names slot 04";
    EXPECT_EQ(inserted.status, c.status) << c.what;
    // Both files are restored, because the next case counts on a good dump in slot 5 and on the
    // image as SetUp wrote it, whatever this insert put into slots 0 to 4.
    romkit::write_file(dir / file, dumped);
    write_rom(original);
  }
}

TEST_F(Refusals, AFifoInPlaceOfAPortraitIsRefusedAtOnce) {
  SKIP_FOR_WINDOWS_TOOL("makes a FIFO");
  for (const char* extension : {"bmp", "png"}) {
    const std::string file = file_of(bad_slot, extension);
    // mkfifo fails on a name that exists, so the dumped file has to go first.
    fs::remove(dir / file);
    ASSERT_EQ(mkfifo((dir / file).c_str(), 0644), 0);
    const std::string line = "ERROR: Cannot open bitmap image file " + name_of(bad_slot, extension) + "\n";
    harness::RunOptions bounded;
    // Opening a FIFO for reading normally blocks until a writer comes. The limit turns such a hang
    // into a failed test, and the 5 seconds checked below are well inside it.
    bounded.timeout_seconds = 10;
    for (const char* command : {"/check", "/insert"}) {
      std::vector<std::string> args = {command, "rom_name.sfc"};
      if (std::string(extension) == "png") args.insert(args.begin() + 1, "/png");
      const auto result = run(args, bounded);
      EXPECT_EQ(result.status, 66) << command << " " << extension;
      EXPECT_LT(result.seconds, 5) << command << " " << extension;
      // The order of lines is the same as for any other refused file; only the status differs, 66
      // instead of 65.
      const std::string expected = std::string(command) == "/check" ? line + checked_after_bad()
                                                                    : inserted_before_bad(extension) + line;
      EXPECT_EQ(result.out, expected) << command << " " << extension;
    }
    // A writer waiting to open the FIFO stays waiting: the tool never opens it.
    harness::RunOptions beside_writer = bounded;
    // The background subshell blocks in its open until something opens the FIFO for reading, and
    // only then creates writer_opened. The tool's own output is discarded, so what remains is its
    // status and the verdict. The 0.3 seconds give a released writer time to leave its mark before
    // it is killed, and `wait` makes sure it has ended before the mark is looked for.
    beside_writer.shell = "(exec 3>" + file + "; echo opened >writer_opened) & writer=$!; \"$@\" >/dev/null; "
                          "status=$?; sleep 0.3; kill $writer; wait $writer; echo $status; "
                          "if [ -e writer_opened ]; then echo opened; else echo waiting; fi";
    for (const char* command : {"/check", "/insert"}) {
      std::vector<std::string> args = {command, "rom_name.sfc"};
      if (std::string(extension) == "png") args.insert(args.begin() + 1, "/png");
      const auto result = run(args, beside_writer);
      EXPECT_EQ(result.out, "66\nwaiting\n") << command << " " << extension;
      // A mark left by one command would make the next one read "opened" too. Removing a file that
      // does not exist is no error.
      fs::remove(dir / "writer_opened");
      write_rom(original);
    }
    fs::remove(dir / file);
  }
}

// A symbolic link in portraits/ whose target is missing is never followed to
// make that target: the dump and the fit stop there with 73 (the portraits
// before it written), the link as it was, nothing made outside the folder.
TEST_F(Refusals, NoFileIsMadeThroughADanglingLink) {
  SKIP_FOR_WINDOWS_TOOL("POSIX symbolic links");
  romkit::write_file(dir / "face.bmp", portrait_rom::expected_bitmap(portrait_rom::portrait_bytes_of(0)));
  struct Case {
    std::vector<std::string> command;
    std::string extension, out;
  };
  const Case cases[] = {
      {{"/dump", "rom_name.sfc"}, "bmp", ""},
      {{"/dump", "/png", "rom_name.sfc"}, "png", ""},
      {{"/fit", "face.bmp", "05"}, "bmp", "\nERROR: Cannot create bitmap image file " + name_of(bad_slot, "bmp") + " for saving\n"},
      {{"/fit", "/png", "face.bmp", "5"}, "png", "\nERROR: Cannot create bitmap image file " + name_of(bad_slot, "png") + " for saving\n"},
  };
  for (const auto& c : cases) {
    fs::remove_all(dir / "portraits");
    fs::create_directory(dir / "portraits");
    const fs::path link = dir / file_of(bad_slot, c.extension.c_str());
    fs::create_symlink("../x." + c.extension, link);
    std::string out = c.out;
    if (out.empty()) {
      for (int slot = 0; slot < bad_slot; ++slot) out += "\rdumping: " + name_of(slot, c.extension.c_str());
      out += "\nERROR: Cannot create bitmap image file " + name_of(bad_slot, c.extension.c_str()) + " for saving\n";
    }
    const auto result = run(c.command);
    EXPECT_EQ(result.out, out) << command_line(c.command);
    EXPECT_EQ(result.status, 73) << command_line(c.command);
    EXPECT_FALSE(fs::exists(dir / ("x." + c.extension))) << command_line(c.command) << ": made through the link";
    EXPECT_TRUE(fs::is_symlink(link)) << command_line(c.command);
    EXPECT_EQ(fs::read_symlink(link), "../x." + c.extension) << command_line(c.command);
  }
}

// A signal while a portrait file is written (the tool stops itself once the
// file is open, TVN_STOP_WHEN_WRITING, and the shell signals it and lets it
// go on): the file is written whole first, then the process ends with the
// signal's status, every line it printed before out (its output a file, where
// the text is held), an earlier file kept under its backup name.
TEST_F(ToolTest, ASignalWhileAPortraitFileIsWrittenLeavesItWhole) {
  SKIP_FOR_WINDOWS_TOOL("POSIX signals from a shell");
  write_rom(portrait_rom::full_image());
  const Bytes edit = portrait_rom::expected_bitmap(portrait_rom::portrait_bytes_of(0));
  const std::string name = portrait_rom::portrait_name(3), png = portrait_rom::portrait_name(3, "png");
  // What the commands write and print when nothing stops them.
  romkit::write_file(dir / "face.bmp", edit);
  const auto whole_dump = run({"/dump", "rom_name.sfc"});
  ASSERT_EQ(run({"/dump", "/png", "rom_name.sfc"}).status, 0);
  const Bytes dumped = romkit::read_file(dir / name), dumped_png = romkit::read_file(dir / png);
  ASSERT_EQ(run({"/fit", "face.bmp", "04"}).status, 0);
  const Bytes fitted = romkit::read_file(dir / portrait_rom::portrait_file(4));
  const std::string before = whole_dump.out.substr(0, whole_dump.out.find("\rdumping: " + name));
  std::string before_png = before;  // the PNG dump's lines: the same but for the names
  for (std::size_t at = 0; (at = before_png.find(".bmp", at)) != std::string::npos;) before_png.replace(at, 4, ".png");
  struct Case {
    std::vector<std::string> command;
    const char* signal;
    int status;
    const char* file;   // the file being written when the signal comes
    bool earlier;       // an earlier file of other pixels is there
    std::string out;    // what was printed before
    Bytes written;
  };
  const std::string kept = "Kept " + name + " as " + name + ".~1~: ";
  const Case cases[] = {
      {{"/dump", "rom_name.sfc"}, "TERM", 128 + 15, "bmp", false, before, dumped},
      {{"/dump", "rom_name.sfc"}, "INT", 128 + 2, "bmp", false, before, dumped},
      {{"/dump", "/png", "rom_name.sfc"}, "HUP", 128 + 1, "png", false, before_png, dumped_png},
      {{"/dump", "rom_name.sfc"}, "TERM", 128 + 15, "bmp", true, before + "\n" + kept + "it differs from the portrait the image holds\n", dumped},
      {{"/fit", "face.bmp", "03"}, "TERM", 128 + 15, "bmp", true, kept + "it is not the portrait fitted now\n", fitted},
      // The program form: the records so far, then the messages held for the next as a note.
      {{"/fit", "/lines", "face.bmp", "03"}, "TERM", 128 + 15, "bmp", true,
       "format\ttvn-lines\t1\nnote\t" + kept + "it is not the portrait fitted now\n", fitted},
  };
  for (const auto& c : cases) {
    const std::string shown = command_line(c.command) + c.signal + (c.earlier ? " over an edit" : "");
    fs::remove_all(dir / "portraits");
    if (c.command[0] == "/fit" || c.earlier) {
      ASSERT_EQ(run({"/dump", "rom_name.sfc"}).status, 0);
      fs::remove(dir / portrait_rom::portrait_file(3, "png"));
    }
    const fs::path file = dir / portrait_rom::portrait_file(3, c.file);
    const bool fit = c.command[0] == "/fit";  // over the dumped file: another portrait than the one fitted
    if (c.earlier && !fit) romkit::write_file(file, edit);
    harness::RunOptions options;
    options.shell = std::string("{ set -m; ulimit -c 0\n") +
                    "TVN_STOP_WHEN_WRITING=" + portrait_rom::portrait_name(3, c.file) + " \"$@\" >out.txt & pid=$!\n"
                    "wait $pid; s=$?\n"  // 147: stopped
                    "[ $s = 147 ] || { echo \"not stopped: $s\"; exit 0; }\n"
                    "kill -" + c.signal + " $pid; kill -CONT $pid\n"
                    "wait $pid; s=$?; while [ $s = 147 ]; do wait $pid; s=$?; done\n"  // the stop, told again
                    "echo \"ended $s\"; } 2>/dev/null";
    const auto result = run(c.command, options);
    EXPECT_EQ(result.out, "ended " + std::to_string(c.status) + "\n") << shown;
    const Bytes out = romkit::read_file(dir / "out.txt");
    EXPECT_EQ(harness::printable(std::string(out.begin(), out.end())), harness::printable(c.out)) << shown;
    EXPECT_TRUE(harness::same_bytes(romkit::read_file(file), c.written)) << shown << ": the new file whole";
    if (c.earlier) {
      EXPECT_TRUE(harness::same_bytes(romkit::read_file(file.string() + ".~1~"), fit ? dumped : edit)) << shown;
    }
  }
}

// A picture of several whose portrait file cannot be written (no room: the
// shell's ulimit -f 0) holds the signals no longer than its own failed write:
// a signal that came meanwhile ends the run there, and the next picture is
// never fitted.
TEST_F(ToolTest, ASignalDuringAFailedWriteInARosterEndsTheRun) {
  SKIP_FOR_WINDOWS_TOOL("POSIX signals from a shell");
  const Bytes face = portrait_rom::expected_bitmap(portrait_rom::portrait_bytes_of(0));
  for (const char* name : {"01 a.bmp", "02 b.bmp"}) romkit::write_file(dir / name, face);
  harness::RunOptions options;
  options.shell = std::string("{ set -m; ulimit -c 0; ulimit -f 0\n") +
                  "TVN_STOP_WHEN_WRITING=" + portrait_rom::portrait_name(1) + " \"$@\" >/dev/null & pid=$!\n"
                  "wait $pid; s=$?\n"  // 147: stopped
                  "[ $s = 147 ] || { echo \"not stopped: $s\"; exit 0; }\n"
                  "kill -TERM $pid; kill -CONT $pid\n"
                  "wait $pid; s=$?; while [ $s = 147 ]; do wait $pid; s=$?; done\n"
                  "echo \"ended $s\"; } 2>/dev/null";
  const auto result = run({"/fit", "01 a.bmp", "02 b.bmp"}, options);
  EXPECT_EQ(result.out, "ended 143\n");
  EXPECT_FALSE(fs::exists(dir / portrait_rom::portrait_file(2))) << "fitted after the signal";
}

// A name that is the ROM image, through a symbolic or a hard link: 73 before
// anything is written, the image byte for byte as it was.
TEST_F(Refusals, NoOutputIsWrittenThroughANameThatIsTheRomImage) {
  struct Link {
    const char* what;
    std::string name;
    std::vector<std::string> command;
    std::string out;
  };
  // The links sit at different points of a run. With slot 0 the dump stops before any progress
  // text; with slot 3 it has already reported three PNGs, each line starting with a carriage
  // return, so the error begins with a newline to get clear of them.
  const Link links[] = {
      {"the contact sheet", "portraits.png", {"/sheet", "rom_name.sfc"},
       "ERROR: Cannot create contact sheet portraits.png\n"},
      {"a dumped bitmap", portrait_rom::portrait_file(0), {"/dump", "rom_name.sfc"},
       "\nERROR: Cannot create bitmap image file " + portrait_rom::portrait_name(0) + " for saving\n"},
      {"a dumped PNG", file_of(3, "png"), {"/dump", "/png", "rom_name.sfc"},
       "\rdumping: " + name_of(0, "png") + "\rdumping: " + name_of(1, "png") + "\rdumping: " + name_of(2, "png") +
           "\nERROR: Cannot create bitmap image file " + name_of(3, "png") + " for saving\n"},
  };
  for (const bool hard : {false, true}) {
    for (const auto& l : links) {
      // SetUp's dumps already left files under the portrait names, and creating a link fails when
      // its name is taken.
      fs::remove(dir / l.name);
      if (hard) {
        // A hard link is an ordinary second name of the same file, so neither its type nor its
        // path shows that it is the image.
        fs::create_hard_link(dir / "rom_name.sfc", dir / l.name);
      } else {
        // A symbolic link's target is resolved from the directory the link is in, so
        // portraits/00.bmp needs "../rom_name.sfc" while portraits.png needs plain "rom_name.sfc".
        fs::create_symlink(fs::relative(dir / "rom_name.sfc", (dir / l.name).parent_path()), dir / l.name);
      }
      const auto result = run(l.command);
      const char* kind = hard ? " (hard link)" : " (symbolic link)";
      EXPECT_EQ(result.out, l.out) << l.what << kind;
      EXPECT_EQ(result.status, 73) << l.what << kind;
      EXPECT_TRUE(harness::same_bytes(read_rom(), original)) << l.what << kind;
      // Removes only the extra name; the image stays for the next round.
      fs::remove(dir / l.name);
    }
  }
}

}  // namespace
