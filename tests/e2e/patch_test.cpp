// "/insert /ips" and "/insert /bps": the insert's walk into a patch beside the
// image, which stays as it is. Each patch is applied here by an applier
// written from the format's description, and must give exactly the image the
// in-place insert leaves.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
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
using romkit::Bytes;

std::uint32_t big_endian(const Bytes& b, std::size_t at, int bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value << 8 | b.at(at + static_cast<std::size_t>(i));
  return value;
}

std::uint32_t little_endian_32(const Bytes& b, std::size_t at) {
  return b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 | static_cast<std::uint32_t>(b.at(at + 3)) << 24;
}

struct Applied {
  Bytes image;
  int records = 0;          // IPS records, or BPS TargetRead actions
  std::string error;        // empty when the patch is well formed
};

// IPS: "PATCH", records of a 3-byte offset and 2-byte length (0: a run-length
// record), then "EOF".
Applied apply_ips(const Bytes& patch, Bytes image) {
  Applied out;
  if (patch.size() < 8 || std::string(patch.begin(), patch.begin() + 5) != "PATCH") return {{}, 0, "no PATCH header"};
  std::size_t at = 5;
  while (true) {
    if (at + 3 > patch.size()) return {{}, 0, "no EOF"};
    if (std::string(patch.begin() + static_cast<long>(at), patch.begin() + static_cast<long>(at + 3)) == "EOF") break;
    const std::uint32_t offset = big_endian(patch, at, 3), length = big_endian(patch, at + 3, 2);
    if (length == 0) return {{}, 0, "a run-length record"};
    if (at + 5 + length > patch.size()) return {{}, 0, "a record past the end"};
    if (offset + length > image.size()) image.resize(offset + length);
    std::copy(patch.begin() + static_cast<long>(at + 5), patch.begin() + static_cast<long>(at + 5 + length),
              image.begin() + offset);
    at += 5 + length;
    ++out.records;
  }
  if (at + 3 != patch.size()) return {{}, 0, "bytes after EOF"};
  out.image = std::move(image);
  return out;
}

std::uint64_t bps_number(const Bytes& patch, std::size_t& at) {
  std::uint64_t data = 0, shift = 1;
  while (true) {
    const std::uint8_t x = patch.at(at++);
    data += (x & 0x7F) * shift;
    if (x & 0x80) return data;
    shift <<= 7;
    data += shift;
  }
}

// BPS: "BPS1", source, target and metadata sizes, actions, three CRC-32s.
Applied apply_bps(const Bytes& patch, const Bytes& source) {
  Applied out;
  if (patch.size() < 16 || std::string(patch.begin(), patch.begin() + 4) != "BPS1") return {{}, 0, "no BPS1 header"};
  std::size_t at = 4;
  const std::uint64_t source_size = bps_number(patch, at), target_size = bps_number(patch, at);
  const std::uint64_t metadata = bps_number(patch, at);
  at += metadata;
  if (source_size != source.size()) return {{}, 0, "wrong source size"};
  Bytes target;
  std::size_t source_relative = 0, target_relative = 0;
  while (at < patch.size() - 12) {
    const std::uint64_t data = bps_number(patch, at);
    const std::uint64_t length = (data >> 2) + 1;
    switch (data & 3) {
      case 0:  // SourceRead
        if (target.size() + length > target_size) return {{}, 0, "a SourceRead past the target's end"};
        for (std::uint64_t i = 0; i < length; ++i) target.push_back(source.at(target.size()));
        break;
      case 1:  // TargetRead
        if (target.size() + length > target_size) return {{}, 0, "a TargetRead past the target's end"};
        for (std::uint64_t i = 0; i < length; ++i) target.push_back(patch.at(at++));
        ++out.records;
        break;
      case 2: {  // SourceCopy
        const std::uint64_t d = bps_number(patch, at);
        source_relative += (d & 1 ? -1 : 1) * static_cast<long>(d >> 1);
        for (std::uint64_t i = 0; i < length; ++i) target.push_back(source.at(source_relative++));
        break;
      }
      default: {  // TargetCopy
        const std::uint64_t d = bps_number(patch, at);
        target_relative += (d & 1 ? -1 : 1) * static_cast<long>(d >> 1);
        for (std::uint64_t i = 0; i < length; ++i) target.push_back(target.at(target_relative++));
      }
    }
  }
  if (target.size() != target_size) return {{}, 0, "wrong target size"};
  const auto crc = [](const Bytes& b, std::size_t n) {
    return static_cast<std::uint32_t>(crc32(0, b.data(), static_cast<uInt>(n)));
  };
  if (little_endian_32(patch, patch.size() - 12) != crc(source, source.size())) return {{}, 0, "wrong source CRC"};
  if (little_endian_32(patch, patch.size() - 8) != crc(target, target.size())) return {{}, 0, "wrong target CRC"};
  if (little_endian_32(patch, patch.size() - 4) != crc(patch, patch.size() - 4)) return {{}, 0, "wrong patch CRC"};
  out.image = std::move(target);
  return out;
}

Applied apply(const std::string& format, const Bytes& patch, const Bytes& image) {
  return format == "bps" ? apply_bps(patch, image) : apply_ips(patch, image);
}

// Changes every pixel of a bitmap the dump wrote to another colour index.
void edit_bitmap(const fs::path& path, std::uint8_t change = 1) {
  Bytes file = romkit::read_file(path);
  for (std::size_t i = 182; i < file.size(); ++i) file[i] = static_cast<std::uint8_t>(file[i] ^ change);
  romkit::write_file(path, file);
}

class Patch : public ToolTest {
 protected:
  std::vector<std::string> command(const std::string& format, bool png, const std::string& rom) {
    std::vector<std::string> args = {"/insert"};
    if (png) args.push_back("/png");
    args.push_back("/" + format);
    args.push_back(rom);
    return args;
  }
  void set_long_ago(const std::string& name) {
    fs::last_write_time(dir / name, fs::file_time_type::clock::now() - std::chrono::hours(24 * 365));
  }
};

// A full image (bit 15 set in some colour words, which an untouched portrait
// keeps) with a dozen portraits edited, as BMPs and as PNGs, into either
// patch: the dozen are its changed portraits.
TEST_F(Patch, EachFormatGivesExactlyWhatTheInsertGives) {
  const Bytes original = portrait_rom::full_image();
  write_rom(original);
  ASSERT_EQ(run({"/dump", "rom_name.sfc"}).status, 0);
  for (int slot = 0; slot < 155; slot += 13) edit_bitmap(dir / portrait_file(slot));
  // The same edits as PNGs: inserted into a copy, dumped from it.
  write_rom(original, "edited.sfc");
  ASSERT_EQ(run({"/insert", "edited.sfc"}).status, 0);
  ASSERT_EQ(run({"/dump", "/png", "edited.sfc"}).status, 0);
  fs::remove(dir / "edited.sfc");
  for (const bool png : {false, true}) {
    write_rom(original, "expected.sfc");
    const auto in_place = run(png ? std::vector<std::string>{"/insert", "/png", "expected.sfc"}
                                  : std::vector<std::string>{"/insert", "expected.sfc"});
    ASSERT_EQ(in_place.status, 0) << in_place.out;
    const Bytes expected = read_rom("expected.sfc");
    fs::remove(dir / "expected.sfc");
    for (const std::string format : {"ips", "bps"}) {
      const std::string what = format + (png ? " from PNGs" : " from BMPs");
      set_long_ago("rom_name.sfc");
      const auto modified = fs::last_write_time(dir / "rom_name.sfc");
      const auto result = run(command(format, png, "rom_name.sfc"));
      EXPECT_EQ(result.out, in_place.out + "Patch of 12 changed portraits written to rom_name." + format + "\n") << what;
      EXPECT_EQ(result.status, 0) << what;
      EXPECT_TRUE(harness::same_bytes(read_rom(), original)) << what << ": the image is only read";
      EXPECT_TRUE(fs::last_write_time(dir / "rom_name.sfc") == modified) << what << ": the image's time is unchanged";
      const Applied applied = apply(format, romkit::read_file(dir / ("rom_name." + format)), original);
      EXPECT_EQ(applied.error, "") << what;
      EXPECT_TRUE(harness::same_bytes(applied.image, expected)) << what;
      fs::remove(dir / ("rom_name." + format));
    }
  }
}

// Bitmaps as a fresh dump of an image the insert gives back unchanged: a
// patch with no record, or with only source reads.
TEST_F(Patch, UnchangedPortraitsMakeAnEmptyPatch) {
  const Bytes original = portrait_rom::full_image_round_tripped();
  write_rom(original);
  ASSERT_EQ(run({"/dump", "rom_name.sfc"}).status, 0);
  for (const std::string format : {"ips", "bps"}) {
    const auto result = run(command(format, false, "rom_name.sfc"));
    EXPECT_EQ(result.status, 0) << format;
    EXPECT_NE(result.out.find("Patch of 0 changed portraits written to rom_name." + format + "\n"), std::string::npos)
        << format;
    const Bytes patch = romkit::read_file(dir / ("rom_name." + format));
    const Applied applied = apply(format, patch, original);
    EXPECT_EQ(applied.error, "") << format;
    EXPECT_EQ(applied.records, 0) << format;
    EXPECT_TRUE(harness::same_bytes(applied.image, original)) << format;
    if (format == "ips") {
      EXPECT_EQ(patch, harness::bytes_of("PATCHEOF"));
    }
  }
}

// A portrait at 0x3FFFFF, the highest file offset an address maps to, in an
// image long enough to hold it; slot 1's address maps there too, and its
// portrait, the later one, is what the image then holds.
TEST_F(Patch, APortraitAtTheHighestOffsetIsPatched) {
  Bytes original = romkit::blank_rom(0x400800);
  romkit::set_portrait_address(original, 0, 0xFFFFFF);
  romkit::set_portrait_address(original, 1, 0xFF7FFF);  // bit 15 is not mapped
  romkit::put_bytes(original, 0x3FFFFF, romkit::random_bytes(romkit::portrait_bytes, 77));
  write_rom(original);
  ASSERT_EQ(run({"/dump", "rom_name.sfc"}).status, 0);
  edit_bitmap(dir / portrait_file(0));  // slot 1, the same bytes, left as dumped
  write_rom(original, "expected.sfc");
  ASSERT_EQ(run({"/insert", "expected.sfc"}).status, 0);
  const Bytes expected = read_rom("expected.sfc");
  for (const std::string format : {"ips", "bps"}) {
    const auto result = run(command(format, false, "rom_name.sfc"));
    EXPECT_EQ(result.status, 0) << format;
    EXPECT_NE(result.out.find("inserting " + portrait_rom::portrait_name(0) + " into ROM file location 0x3FFFFF\n"),
              std::string::npos);
    EXPECT_NE(result.out.find("Patch of 1 changed portrait written to rom_name." + format + "\n"), std::string::npos)
        << result.out;
    const Applied applied = apply(format, romkit::read_file(dir / ("rom_name." + format)), original);
    EXPECT_EQ(applied.error, "") << format;
    EXPECT_TRUE(harness::same_bytes(applied.image, expected)) << format;
  }
}

// Portraits whose changes meet end to start (one span that grows), or end at
// the image's last byte (nothing after them to read from the source), every
// one edited: each patch, applied, gives the in-place insert's image.
TEST_F(Patch, PortraitsThatMeetOrEndTheImageArePatchedExactly) {
  struct Layout {
    const char* what;
    std::vector<std::uint32_t> offsets;  // slot 0 on
  };
  const Layout layouts[] = {
      {"two portraits end to start, a third apart", {0x100000, 0x1006D0, 0x200000}},
      {"a portrait ending at the image's last byte", {0x300000 - romkit::portrait_bytes}},
  };
  for (const auto& l : layouts) {
    Bytes original = romkit::blank_rom();
    for (std::size_t slot = 0; slot < l.offsets.size(); ++slot) {
      romkit::set_portrait_address(original, static_cast<int>(slot), romkit::lorom_address(l.offsets[slot]));
      romkit::put_bytes(original, l.offsets[slot],
                        romkit::random_bytes(romkit::portrait_bytes, 90u + static_cast<std::uint32_t>(slot)));
    }
    fs::remove_all(dir / "portraits");
    write_rom(original);
    ASSERT_EQ(run({"/dump", "rom_name.sfc"}).status, 0) << l.what;
    for (std::size_t slot = 0; slot < l.offsets.size(); ++slot) edit_bitmap(dir / portrait_file(static_cast<int>(slot)));
    write_rom(original, "expected.sfc");
    ASSERT_EQ(run({"/insert", "expected.sfc"}).status, 0) << l.what;
    const Bytes expected = read_rom("expected.sfc");
    for (const std::string format : {"ips", "bps"}) {
      const auto result = run(command(format, false, "rom_name.sfc"));
      EXPECT_EQ(result.status, 0) << l.what << " " << format;
      const Applied applied = apply(format, romkit::read_file(dir / ("rom_name." + format)), original);
      EXPECT_EQ(applied.error, "") << l.what << " " << format;
      EXPECT_TRUE(harness::same_bytes(applied.image, expected)) << l.what << " " << format;
    }
  }
}

// The patch's name: the image's extension replaced, or the patch's added to
// a name without one (a leading dot, or a dot in a folder's name, is none).
TEST_F(Patch, ThePatchIsNamedAfterTheImage) {
  struct Name {
    std::string rom, patch;
  };
  const Name names[] = {
      {".sfc", ".sfc.bps"},
      {"v1.2/rom", "v1.2/rom.bps"},
      {"rom.v1.sfc", "rom.v1.bps"},
      {"rom_name.sfc", "rom_name.bps"},
      {"rom", "rom.bps"},
  };
  fs::create_directory(dir / "v1.2");
  write_rom(portrait_rom::image());
  ASSERT_EQ(run({"/dump", "rom_name.sfc"}).status, 0);
  for (const auto& n : names) {
    write_rom(portrait_rom::image(), n.rom);
    const auto result = run({"/insert", "/bps", n.rom});
    EXPECT_EQ(result.status, 0) << n.rom;
    EXPECT_NE(result.out.find("Patch of 0 changed portraits written to " + n.patch + "\n"), std::string::npos)
        << n.rom << ": " << result.out.substr(result.out.rfind('C'));
    EXPECT_TRUE(fs::is_regular_file(dir / n.patch)) << n.rom;
    fs::remove(dir / n.patch);
  }
}

// A new patch and a new contact sheet get the permissions the umask leaves
// (as any new file), not a temporary file's own.
TEST_F(Patch, NewOutputFilesTakeTheUmasksPermissions) {
  SKIP_FOR_WINDOWS_TOOL("POSIX permissions");
  write_rom(portrait_rom::image());
  ASSERT_EQ(run({"/dump", "rom_name.sfc"}).status, 0);
  struct Output {
    std::vector<std::string> command;
    const char* file;
  };
  const Output outputs[] = {
      {{"/insert", "/bps", "rom_name.sfc"}, "rom_name.bps"},
      {{"/insert", "/ips", "rom_name.sfc"}, "rom_name.ips"},
      {{"/sheet", "rom_name.sfc"}, "portraits.png"},
  };
  for (const char* umask : {"022", "077"}) {
    harness::RunOptions masked;
    masked.shell = std::string("umask ") + umask + "; exec \"$@\"";
    const auto expected = std::string(umask) == "022" ? fs::perms(0644) : fs::perms(0600);
    for (const auto& o : outputs) {
      fs::remove(dir / o.file);
      ASSERT_EQ(run(o.command, masked).status, 0) << o.file;
      EXPECT_EQ(fs::status(dir / o.file).permissions() & fs::perms::all, expected) << o.file << " under umask " << umask;
    }
  }
}

// A signal while the patch or the contact sheet is being written: the
// temporary file is removed and the process ends with the signal's status,
// the earlier output as it was. Every signal that ends a process by default
// is tried; SIGPIPE, which the tool ignores so that a closed pipe fails a
// write instead, changes nothing. The tool stops itself once its temporary
// file exists (TVN_STOP_WHEN_STAGED), and the shell, as a user's shell with
// job control sees it stop, signals it and lets it go on.
TEST_F(Patch, ASignalWhileAFileIsWrittenRemovesItsTemporaryFile) {
  SKIP_FOR_WINDOWS_TOOL("POSIX signals from a shell");
  write_rom(portrait_rom::full_image());
  ASSERT_EQ(run({"/dump", "rom_name.sfc"}).status, 0);
  for (int slot = 0; slot < 155; slot += 7) edit_bitmap(dir / portrait_file(slot));
  struct Output {
    std::vector<std::string> command;
    std::string file;
  };
  const Output outputs[] = {
      {{"/insert", "/bps", "rom_name.sfc"}, "rom_name.bps"},
      {{"/insert", "/ips", "rom_name.sfc"}, "rom_name.ips"},
      {{"/sheet", "rom_name.sfc"}, "portraits.png"},
  };
  struct Signal {
    const char* name;
    int status;  // as the shell reports a process the signal ended; 0: it goes on and writes its file
  };
  const Signal signals[] = {{"INT", 128 + 2},   {"TERM", 128 + 15}, {"HUP", 128 + 1},     {"QUIT", 128 + 3},
                            {"USR1", 128 + 10}, {"USR2", 128 + 12}, {"ALRM", 128 + 14},   {"VTALRM", 128 + 26},
                            {"PROF", 128 + 27}, {"XCPU", 128 + 24}, {"PIPE", 0}};
  const Bytes earlier = harness::bytes_of("an earlier file");
  for (const auto& o : outputs) {
    for (const auto& sig : signals) {
      romkit::write_file(dir / o.file, earlier);
      const std::string staged = "'" + o.file + "'.*";
      harness::RunOptions options;
      options.shell = std::string("{ set -m; ulimit -c 0\n") +
                      "TVN_STOP_WHEN_STAGED=1 \"$@\" >/dev/null & pid=$!\n"
                      "wait $pid; s=$?\n"  // 147: stopped
                      "[ $s = 147 ] || { echo \"not stopped: $s\"; exit 0; }\n"
                      "compgen -G " + staged + " >/dev/null || echo 'no temporary file'\n"
                      "kill -" + sig.name + " $pid; kill -CONT $pid\n"
                      "wait $pid; s=$?; while [ $s = 147 ]; do wait $pid; s=$?; done\n"  // the stop, told again
                      "echo \"ended $s\"; } 2>/dev/null";
      const auto result = run(o.command, options);
      const std::string what = o.file + " SIG" + sig.name;
      EXPECT_EQ(result.out, "ended " + std::to_string(sig.status) + "\n") << what;
      if (sig.status == 0) {
        EXPECT_FALSE(harness::same_bytes(romkit::read_file(dir / o.file), earlier)) << what << ": written";
      } else {
        EXPECT_TRUE(harness::same_bytes(romkit::read_file(dir / o.file), earlier)) << what;
      }
      EXPECT_EQ(files_here(), (std::set<std::string>{"portraits", o.file, "rom_name.sfc"})) << what << ": nothing left";
    }
    fs::remove(dir / o.file);
  }
}

// A signal the shell had the tool ignore stays ignored: a background job of
// a shell without job control ignores SIGINT and SIGQUIT, and the contact
// sheet is written whole whatever of them comes.
TEST_F(Patch, ASignalTheShellIgnoredStaysIgnored) {
  SKIP_FOR_WINDOWS_TOOL("POSIX signals from a shell");
  write_rom(portrait_rom::full_image());
  for (const char* name : {"INT", "QUIT"}) {
    fs::remove(dir / "portraits.png");
    harness::RunOptions options;
    options.shell = std::string("ulimit -c 0\n") +
                    "TVN_STOP_WHEN_STAGED=1 \"$@\" >/dev/null & pid=$!\n"
                    "until grep -q '^State:.T' /proc/$pid/status; do sleep 0.01; done\n"  // stopped, and stays so
                    "kill -" + name + " $pid; kill -CONT $pid\n"
                    "wait $pid; echo \"ended $?\"";
    const auto result = run({"/sheet", "rom_name.sfc"}, options);
    EXPECT_EQ(result.out, "ended 0\n") << name;
    EXPECT_TRUE(fs::exists(dir / "portraits.png")) << name;
    EXPECT_EQ(files_here(), (std::set<std::string>{"portraits.png", "rom_name.sfc"})) << name;
  }
}

// Portraits back to back, every byte of them changed: one run of 69,760
// bytes, which IPS must split into records of at most 65,535.
TEST_F(Patch, ARunLongerThanAnIpsRecordIsSplit) {
  constexpr int portraits = 40;
  Bytes original = romkit::blank_rom();
  for (int slot = 0; slot < portraits; ++slot) {
    const std::uint32_t offset = 0x100000u + static_cast<std::uint32_t>(slot) * romkit::portrait_bytes;
    romkit::set_portrait_address(original, slot, romkit::lorom_address(offset));
    romkit::put_bytes(original, offset, Bytes(romkit::portrait_bytes, 0xFF));
  }
  write_rom(original);
  fs::create_directory(dir / "portraits");
  romkit::BitmapFields black;  // every pixel entry 0, every entry black: every byte 0 in the image
  black.colour_table = Bytes(128, 0);
  black.pixels = Bytes(2688, 0);
  for (int slot = 0; slot < portraits; ++slot) romkit::write_file(dir / portrait_file(slot), romkit::build_bitmap(black));
  write_rom(original, "expected.sfc");
  ASSERT_EQ(run({"/insert", "expected.sfc"}).status, 0);
  const Bytes expected = read_rom("expected.sfc");
  for (const std::string format : {"ips", "bps"}) {
    ASSERT_EQ(run(command(format, false, "rom_name.sfc")).status, 0) << format;
    const Applied applied = apply(format, romkit::read_file(dir / ("rom_name." + format)), original);
    EXPECT_EQ(applied.error, "") << format;
    EXPECT_EQ(applied.records, format == "ips" ? 2 : 1) << format << ": one run of changes";
    EXPECT_TRUE(harness::same_bytes(applied.image, expected)) << format;
  }
}

// A refused bitmap ends the run as the insert does, and no patch is left, nor
// a temporary file; when the patch cannot be made, an earlier one stays.
TEST_F(Patch, FailuresLeaveNoPatchAndAnEarlierOneAsItWas) {
  write_rom(portrait_rom::image());
  ASSERT_EQ(run({"/dump", "rom_name.sfc"}).status, 0);
  const Bytes bitmap = romkit::read_file(dir / portrait_file(10));
  romkit::write_file(dir / portrait_file(10), harness::bytes_of("not a bitmap"));
  for (const std::string format : {"ips", "bps"}) {
    const auto result = run({"/insert", "/" + format, "/m", "rom_name.sfc"});
    EXPECT_EQ(result.out, portrait_rom::insert_console(true, 0, 10) + "ERROR: " + portrait_rom::portrait_name(10) +
                              " does not appear to be a bitmap image\n")
        << format;
    EXPECT_EQ(result.status, 65) << format;
    EXPECT_EQ(files_here(), (std::set<std::string>{"portraits", "rom_name.sfc"})) << format;
  }
  romkit::write_file(dir / portrait_file(10), bitmap);

  // The patch's name is a folder: it cannot be created.
  fs::create_directory(dir / "rom_name.bps");
  auto result = run({"/insert", "/bps", "rom_name.sfc"});
  EXPECT_EQ(result.out, portrait_rom::insert_console(false, 0, 170) + "ERROR: Cannot create patch file rom_name.bps\n");
  EXPECT_EQ(result.status, 73);
  fs::remove(dir / "rom_name.bps");
  // A ROM path of 4,093 characters without an extension: the patch's name
  // (".bps" added) is longer than a path may be, and the line names it.
  if (!harness::windows_tool()) {
    std::string long_path;
    const std::string folder(200, 'd');
    while (long_path.size() + folder.size() + 1 < 4093 - 10) long_path += folder + "/";
    long_path += std::string(4093 - long_path.size(), 'r');
    ASSERT_EQ(long_path.size(), 4093u);
    // Made from the test's folder, where the path is short enough to use.
    const auto made = harness::run_program("/bin/sh", {"-c", "mkdir -p \"${1%/*}\" && cp rom_name.sfc \"$1\"", "sh", long_path},
                                           dir.path());
    ASSERT_EQ(made.status, 0) << made.err;
    result = run({"/insert", "/bps", long_path});
    EXPECT_EQ(result.out.substr(result.out.rfind("ERROR")), "ERROR: Cannot create patch file " + long_path + ".bps\n");
    EXPECT_EQ(result.status, 73);
    ASSERT_EQ(harness::run_program("/bin/rm", {"-rf", folder}, dir.path()).status, 0);
  }
  // The patch's name is the image's own: the image is never written through it.
  write_rom(portrait_rom::image(), "rom.ips");
  result = run({"/insert", "/ips", "rom.ips"});
  EXPECT_EQ(result.status, 73);
  EXPECT_TRUE(harness::same_bytes(read_rom("rom.ips"), portrait_rom::image()));
  fs::remove(dir / "rom.ips");

  if (harness::windows_tool()) return;  // a file-size limit is POSIX only
  const Bytes earlier = harness::bytes_of("an earlier patch");
  romkit::write_file(dir / "rom_name.ips", earlier);
  harness::RunOptions limited;
  limited.shell = "ulimit -f 4; exec \"$@\"";  // 4 KB: the five edited portraits' changes are larger
  for (const auto& s : portrait_rom::slots) {
    if (s.fits) edit_bitmap(dir / portrait_file(s.slot));
  }
  result = run({"/insert", "/ips", "rom_name.sfc"}, limited);
  EXPECT_EQ(result.out, portrait_rom::insert_console(false, 0, 170) + "ERROR: Cannot write patch file rom_name.ips\n");
  EXPECT_EQ(result.status, 74);
  EXPECT_TRUE(harness::same_bytes(romkit::read_file(dir / "rom_name.ips"), earlier));
  EXPECT_EQ(files_here(), (std::set<std::string>{"portraits", "rom_name.ips", "rom_name.sfc"}));
}

// The image is only read: a read-only one, which the in-place insert cannot
// open, still gets its patch.
TEST_F(Patch, AReadOnlyImageGetsItsPatch) {
  SKIP_FOR_WINDOWS_TOOL("runs the tool as another user");
  const Bytes original = portrait_rom::image();
  write_rom(original);
  ASSERT_EQ(run({"/dump", "rom_name.sfc"}).status, 0);
  edit_bitmap(dir / portrait_file(2));
  harness::hand_to_unprivileged_user(dir.path());
  chmod((dir / "rom_name.sfc").c_str(), 0444);
  harness::RunOptions as_user;
  as_user.unprivileged = true;
  auto result = run({"/insert", "rom_name.sfc"}, as_user);
  EXPECT_EQ(result.out, "ERROR: Cannot open rom file rom_name.sfc\n");
  EXPECT_EQ(result.status, 66);
  result = run({"/insert", "/bps", "rom_name.sfc"}, as_user);
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_TRUE(fs::exists(dir / "rom_name.bps"));
  EXPECT_TRUE(harness::same_bytes(read_rom(), original));
}

}  // namespace

namespace {

// The insert's lines less its "inserting" lines.
// The insert's console text as /check says it: an "inserting NAME into
// PLACE" line becomes "NAME changes the portrait at PLACE" for the files
// named in changing, and goes for the others.
std::string as_checked(const std::string& out, const std::vector<std::string>& changing) {
  std::string kept;
  for (std::size_t at = 0; at < out.size();) {
    std::size_t end = out.find('\n', at);
    end = end == std::string::npos ? out.size() : end + 1;
    const std::string line = out.substr(at, end - at);
    at = end;
    if (line.compare(0, 10, "inserting ") != 0) {
      kept += line;
      continue;
    }
    const std::size_t into = line.find(" into ");
    const std::string name = line.substr(10, into - 10);
    if (std::find(changing.begin(), changing.end(), name) != changing.end()) {
      kept += name + " changes the portrait at " + line.substr(into + 6);
    }
  }
  return kept;
}

}  // namespace

// Two slots at one offset: the second slot's file is compared with what the
// first one wrote there, in place, in /check and in either patch alike. The
// image holds a portrait N (entries 1 to 31), and slot 0's file is N; slot
// 2's is N with its colour table reversed and a box in a new colour, an edit
// of N whose new colour can only go into entry 0.
TEST_F(Patch, ASlotSharingAnOffsetIsComparedWithWhatTheEarlierSlotWrote) {
  constexpr std::uint32_t address = 0x988000;
  constexpr std::size_t offset = 0x0C0000;
  Bytes original = romkit::blank_rom();
  romkit::set_portrait_address(original, 0, address);
  romkit::set_portrait_address(original, 2, address);
  const Bytes table = romkit::distinct_colour_table(32);
  Bytes n_pixels = romkit::random_pixels(21);
  for (auto& p : n_pixels) p = static_cast<std::uint8_t>(1 + p % 31);
  {
    romkit::Picture n = romkit::blank_picture();
    std::vector<std::uint16_t> n_words;
    for (std::size_t i = 0; i < n_pixels.size(); ++i) n[55 - i / 48][i % 48] = n_pixels[i];
    for (std::size_t i = 0; i < 32; ++i) n_words.push_back(romkit::word_of_entry(table, i));
    romkit::put_bytes(original, offset, romkit::portrait_data(n, n_words));
  }
  write_rom(original);
  fs::create_directory(dir / "portraits");

  romkit::BitmapFields first;
  first.colour_table = table;
  first.pixels = n_pixels;
  romkit::write_file(dir / portrait_file(0), romkit::build_bitmap(first));
  romkit::BitmapFields second;
  for (int j = 31; j >= 0; --j) {
    second.colour_table.insert(second.colour_table.end(), table.begin() + 4 * j, table.begin() + 4 * j + 4);
  }
  const std::uint8_t new_colour[4] = {0x08, 0xF8, 0xF8, 0};  // in file entry 31, where N's unused colour would be
  std::copy(new_colour, new_colour + 4, second.colour_table.begin() + 4 * 31);
  second.pixels = n_pixels;
  for (auto& p : second.pixels) p = static_cast<std::uint8_t>(31 - p);
  std::set<std::size_t> box;
  for (std::size_t y = 20; y < 30; ++y) {
    for (std::size_t x = 10; x < 20; ++x) box.insert((55 - y) * 48 + x);
  }
  for (const std::size_t i : box) second.pixels[i] = 31;
  romkit::write_file(dir / portrait_file(2), romkit::build_bitmap(second));

  // What the image must hold: N, the box at entry 0 in the new colour.
  romkit::Picture picture = romkit::blank_picture();
  for (std::size_t i = 0; i < n_pixels.size(); ++i) {
    picture[55 - i / 48][i % 48] = box.count(i) != 0 ? 0 : n_pixels[i];
  }
  std::vector<std::uint16_t> words;
  for (std::size_t i = 0; i < 32; ++i) {
    words.push_back(romkit::word_of_entry(table, i));
  }
  words[0] = romkit::snes_colour(0xF8 >> 3, 0xF8 >> 3, 0x08 >> 3);
  Bytes expected = original;
  romkit::put_bytes(expected, offset, romkit::portrait_data(picture, words));

  write_rom(original, "in_place.sfc");
  const auto in_place = run({"/insert", "in_place.sfc"});
  EXPECT_EQ(in_place.status, 0) << in_place.out;
  EXPECT_NE(in_place.out.find("WARNING: " + portrait_rom::portrait_name(2) +
                              ": entry 0, which the console may not draw, now holds 100 pixels of other entries\n"
                              "inserting " + portrait_rom::portrait_name(0) + " into ROM file location 0x0C0000\n"
                              "inserting " + portrait_rom::portrait_name(2)),
            std::string::npos);
  EXPECT_TRUE(harness::same_bytes(read_rom("in_place.sfc"), expected));

  const auto checked = run({"/check", "rom_name.sfc"});
  EXPECT_EQ(checked.status, 0);
  EXPECT_EQ(checked.out, as_checked(in_place.out, {portrait_rom::portrait_name(2)}) +
                             "Checked: 2 ready to insert, 0 refused\n");
  for (const std::string format : {"ips", "bps"}) {
    const auto result = run(command(format, false, "rom_name.sfc"));
    EXPECT_EQ(result.out, in_place.out + "Patch of 1 changed portrait written to rom_name." + format + "\n") << format;
    const Applied applied = apply(format, romkit::read_file(dir / ("rom_name." + format)), original);
    EXPECT_EQ(applied.error, "") << format;
    EXPECT_TRUE(harness::same_bytes(applied.image, expected)) << format;
  }
  EXPECT_TRUE(harness::same_bytes(read_rom(), original));
}

namespace {

// Slots whose addresses give bytes another slot has too. Each case lays the
// slots out, dumps them as PNGs, changes the files as a user would (PIL), and
// then the in-place insert, /check and both patches must agree: the same
// status, and each patch applied gives the image the insert left.
class SharedSlots : public Patch {
 public:
  std::string python;

  fs::path here() const { return dir.path(); }

  void SetUp() override { python = harness::python_with_pil(); }

  // Runs a PIL script on portraits/NN.png (as f, opened as im) in folder.
  void edit_png(const fs::path& folder, int slot, const std::string& script) {
    const auto edit = harness::run_program(
        python, {"-c", "import sys\nfrom PIL import Image\nf = sys.argv[1]\nim = Image.open(f); im.load()\n" + script,
                 portrait_rom::portrait_file(slot, "png")},
        folder);
    ASSERT_EQ(edit.status, 0) << edit.err;
  }
};

// A portrait of a few colours, every word below 0x8000, at each offset.
Bytes shared_slots_image(const std::vector<std::pair<int, std::uint32_t>>& layout) {
  Bytes rom = romkit::blank_rom();
  std::uint32_t seed = 5;
  for (const auto& [slot, offset] : layout) {
    romkit::set_portrait_address(rom, slot, romkit::lorom_address(offset));
    romkit::put_bytes(rom, offset,
                      romkit::portrait_data(portrait_rom::few_colours_picture(seed), portrait_rom::few_colours_words(seed)));
    ++seed;
  }
  return rom;
}

constexpr std::uint32_t shared_at = 0x0C0000;
const char* const new_picture = "im.putdata([(v * 7 + 3) % 32 for v in im.getdata()]); im.save(f)\n";
const char* const rgb_save = "im.convert('RGB').save(f)\n";

TEST_F(SharedSlots, InsertCheckAndPatchesAgree) {
  REQUIRE_TOOL(python, "Python's PIL (Debian's python3-pil)");
  struct Case {
    const char* what;
    std::vector<std::pair<int, std::uint32_t>> layout;
    std::vector<std::pair<int, int>> notes;  // (slot, earlier slot) the dump names
    // Changes the dumped files; given the fixture and a folder holding the
    // image inserted with only slot 0's new file (for a file saved from what
    // a later slot then holds).
    void (*edit)(SharedSlots& test);
    int status;
    std::vector<std::string> lines;  // in the insert's text
    // /check /lines: the sharing slots' file records (up to their status) and
    // the checked record; every other slot is skipped.
    std::vector<std::string> records;
  };
  auto record = [](int slot, const char* verdict, int status) {
    char text[96];
    std::snprintf(text, sizeof text, "file\t%02X\t%s\t%s\t%d", static_cast<unsigned>(slot),
                  as_field(portrait_rom::portrait_name(slot, "png")).c_str(), verdict, status);
    return std::string(text);
  };
  const Case cases[] = {
      {"slot 08 at slot 00's bytes, 00 edited, 08 left as dumped",
       {{0, shared_at}, {8, shared_at}},
       {{8, 0}},
       [](SharedSlots& t) { t.edit_png(t.here(), 0, new_picture); },
       0,
       {"Skipping " + portrait_rom::portrait_name(8, "png") +
        ": it shows the portrait the image holds, and portrait 0x08 shares its bytes with portrait 0x00, whose file "
        "goes in\n"},
       {record(0, "changes", 0), record(8, "unchanged", 0), "checked\t1\t1\t0\t168"}},
      {"slot 01 400 bytes after slot 00, 00 new, 01 an RGB save of what 01 then holds",
       {{0, shared_at}, {1, shared_at + 400}},
       {{1, 0}},
       [](SharedSlots& t) {
         t.edit_png(t.here(), 0, new_picture);
         // What slot 01 holds once 00 is in: the insert of 00 alone, dumped again.
         const fs::path scratch = t.here() / "scratch";
         fs::create_directories(scratch / "portraits");
         fs::copy_file(t.here() / "rom_name.sfc", scratch / "rom_name.sfc");
         for (int slot : {0, 1}) {
           fs::copy_file(t.here() / portrait_rom::portrait_file(slot, "png"), scratch / portrait_rom::portrait_file(slot, "png"));
         }
         ASSERT_EQ(harness::run_tool({"/insert", "/png", "rom_name.sfc"}, scratch).status, 0);
         fs::remove_all(scratch / "portraits");
         ASSERT_EQ(harness::run_tool({"/dump", "/png", "rom_name.sfc"}, scratch).status, 0);
         t.edit_png(scratch, 1, rgb_save);
         fs::copy_file(scratch / portrait_rom::portrait_file(1, "png"), t.here() / portrait_rom::portrait_file(1, "png"),
                       fs::copy_options::overwrite_existing);
         fs::remove_all(scratch);
       },
       0,
       {},
       {record(0, "changes", 0), record(1, "unchanged", 0), "checked\t1\t1\t0\t168"}},
      {"slots 00, 01, 02 at one offset, 00 as dumped, 01 three new colours, 02 an RGB save of 01",
       {{0, shared_at}, {1, shared_at}, {2, shared_at}},
       {{1, 0}, {2, 0}},
       [](SharedSlots& t) {
         t.edit_png(t.here(), 1,
                    "im.putdata([1 + (i // 48 // 19) for i in range(48 * 56)])\n"
                    "p = im.getpalette(); p[3:12] = [248, 0, 0, 0, 248, 0, 0, 0, 248]; im.putpalette(p); im.save(f)\n");
         fs::copy_file(t.here() / portrait_rom::portrait_file(1, "png"), t.here() / portrait_rom::portrait_file(2, "png"),
                       fs::copy_options::overwrite_existing);
         t.edit_png(t.here(), 2, rgb_save);
       },
       0,
       {},
       {record(0, "unchanged", 0), record(1, "changes", 0), record(2, "unchanged", 0), "checked\t1\t2\t0\t167"}},
      {"two different edits of one portrait's bytes",
       {{0, shared_at}, {8, shared_at}},
       {{8, 0}},
       [](SharedSlots& t) {
         t.edit_png(t.here(), 0, new_picture);
         t.edit_png(t.here(), 8, "im.putdata([(v + 1) % 32 for v in im.getdata()]); im.save(f)\n");
       },
       65,
       {"ERROR: " + portrait_rom::portrait_name(8, "png") + " and " + portrait_rom::portrait_name(0, "png") +
        " are two different edits of the same bytes of the image (portraits 0x08 and 0x00), so neither is inserted: "
        "edit one of them and put the other back as the dump wrote it\n"},
       {record(0, "changes", 0), record(8, "refused", 65), "checked\t1\t0\t1\t168"}},
  };
  for (const auto& c : cases) {
    fs::remove_all(dir / "portraits");
    for (const char* name : {"rom_name.ips", "rom_name.bps"}) fs::remove(dir / name);
    const Bytes original = shared_slots_image(c.layout);
    write_rom(original);
    const auto dumped = run({"/dump", "/png", "rom_name.sfc"});
    ASSERT_EQ(dumped.status, 0) << c.what;
    for (const auto& [slot, earlier] : c.notes) {
      char note[160];
      std::snprintf(note, sizeof note,
                    "\nNOTE: portrait 0x%02X shares bytes of the image with portrait 0x%02X: edit one of their files, not both\n",
                    static_cast<unsigned>(slot), static_cast<unsigned>(earlier));
      EXPECT_NE(dumped.out.find(note), std::string::npos) << c.what << ": " << dumped.out;
    }
    c.edit(*this);
    if (HasFatalFailure()) return;

    write_rom(original, "in_place.sfc");
    const auto in_place = run({"/insert", "/png", "in_place.sfc"});
    EXPECT_EQ(in_place.status, c.status) << c.what << ": " << in_place.out;
    for (const auto& line : c.lines) EXPECT_NE(in_place.out.find(line), std::string::npos) << c.what << ": " << in_place.out;
    const Bytes inserted = read_rom("in_place.sfc");
    if (c.status != 0) {
      EXPECT_TRUE(harness::same_bytes(inserted, original)) << c.what << ": nothing of either written";
    }

    const auto checked = run({"/check", "/png", "rom_name.sfc"});
    EXPECT_EQ(checked.status, c.status) << c.what << ": " << checked.out;
    for (const auto& line : c.lines) EXPECT_NE(checked.out.find(line), std::string::npos) << c.what << ": " << checked.out;
    const auto records = run({"/check", "/png", "/lines", "rom_name.sfc"});
    EXPECT_EQ(records.status, c.status) << c.what << ": " << records.out;
    for (const auto& r : c.records) {
      const std::size_t at = records.out.find("\n" + r);
      const char after = at == std::string::npos ? 0 : records.out[at + 1 + r.size()];
      EXPECT_TRUE(after == '\t' || after == '\n') << c.what << ": no record " << r << " in " << records.out;
    }

    for (const std::string format : {"ips", "bps"}) {
      const auto result = run({"/insert", "/png", "/" + format, "rom_name.sfc"});
      EXPECT_EQ(result.status, c.status) << c.what << " " << format << ": " << result.out;
      const fs::path patch = dir / ("rom_name." + format);
      if (c.status != 0) {
        EXPECT_FALSE(fs::exists(patch)) << c.what << " " << format;
        continue;
      }
      const Applied applied = apply(format, romkit::read_file(patch), original);
      EXPECT_EQ(applied.error, "") << c.what << " " << format;
      EXPECT_TRUE(harness::same_bytes(applied.image, inserted)) << c.what << " " << format << ": the in-place insert's image";
    }
    EXPECT_TRUE(harness::same_bytes(read_rom(), original)) << c.what;

    // A dump of the inserted image gives back each slot's picture as it went in.
    if (c.status == 0) {
      fs::remove_all(dir / "portraits");
      ASSERT_EQ(run({"/dump", "/png", "in_place.sfc"}).status, 0) << c.what;
      ASSERT_EQ(run({"/check", "/png", "in_place.sfc"}).status, 0) << c.what;
    }
  }
}

// The round trip: an edit of 00.bmp, 08 at 00's bytes left as dumped;
// after the insert a new dump shows the edit in both files.
TEST_F(SharedSlots, AnEditIsNotUndoneByAStaleCopy) {
  Bytes rom = shared_slots_image({{0, shared_at}, {8, shared_at}});
  write_rom(rom);
  ASSERT_EQ(run({"/dump", "rom_name.sfc"}).status, 0);
  edit_bitmap(dir / portrait_file(0));
  const Bytes edited = romkit::read_file(dir / portrait_file(0));
  const auto inserted = run({"/insert", "rom_name.sfc"});
  ASSERT_EQ(inserted.status, 0) << inserted.out;
  fs::remove_all(dir / "portraits");
  ASSERT_EQ(run({"/dump", "rom_name.sfc"}).status, 0);
  EXPECT_TRUE(harness::same_bytes(romkit::read_file(dir / portrait_file(0)), edited));
  EXPECT_TRUE(harness::same_bytes(romkit::read_file(dir / portrait_file(8)), edited));
}

}  // namespace
