// The command-line grammar: which argument vectors run which command, and the
// exact text and status of every malformed one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "portrait_rom.h"
#include "tool_test.h"

namespace {

// Compared whole with the tool's output, so spelling, spacing and line ends must match it exactly.
// The pieces join into one string. The /fit line is split in two before "/clear X,Y", so the space
// that ends its first piece is part of the text.
const std::string usage =
    "* Torvane SNES 5bpp graphics converter v0.7.1b *\n"
    "USEAGE: tvn [/insert|/dump|/display] [/faces|/names] [/m] [rom_name.sfc]\n\n"
    "EXAMPLES:\n"
    "tvn /display /faces rom_name.sfc\n"
    "tvn /display /names /m rom_name.sfc\n"
    "tvn /dump rom_name.sfc\n"
    "tvn /insert rom_name.sfc (only after using /dump)\n"
    "tvn /check rom_name.sfc (before /insert)\n"
    "tvn /dump /png rom_name.sfc (PNG files; then /check /png and /insert /png)\n"
    "tvn /sheet rom_name.sfc (every portrait on one picture: portraits.png)\n"
    "tvn /insert /bps rom_name.sfc (a patch, rom_name.bps, in place of changing the image; or /ips)\n"
    "tvn /fit photo.jpg 1A (any picture as portraits/1A.bmp for slot 1A, framed on the face; /png, /crop X,Y,W,H, /middle, "
    "/clear X,Y, /clear border, /dither)\n"
    "tvn /fit roster (each picture in the folder roster to the slot its name begins with: 05.jpg, 05 Smith.png)\n"
    "tvn /display /slots rom_name.sfc (each slot: what the image holds there, where, its 32 colours)\n"
    "tvn /version (this program's version)\n";
// Expected when /display stands alone. With a second argument present, the setting is judged
// instead.
const std::string display_example =
    "EXAMPLE:\ntvn /display /faces rom_name.sfc\ntvn /display /names rom_name.sfc\n";
// The setting is judged before the ROM name: "/display faces" gives this error although it names
// no ROM either.
const std::string invalid_setting = "ERROR: invalid /display setting, must specify /faces or /names\n";
// Covers more than an absent name: the same text is expected for a surplus argument, for a switch
// after the ROM name, and for a switch the command does not take, as in "/dump /bps rom_name.sfc".
const std::string no_rom_name = "ERROR: must specify rom name\n";

// One row of a table: the arguments after the program's name, the complete expected output and the
// exit status.
struct CommandLineCase {
  std::vector<std::string> args;
  std::string out;
  int status;
};

class CommandLine : public ToolTest {
 protected:
  // Uses EXPECT, not ASSERT, so one failing row does not hide the rows after it.
  void expect_case(const CommandLineCase& c) {
    std::string shown;
    // Each argument is quoted so that an empty one still shows in a failure message: {"/display",
    // ""} reads "/display" "".
    for (const auto& a : c.args) shown += "\"" + a + "\" ";
    const auto result = run(c.args);
    EXPECT_EQ(result.out, c.out) << shown;
    EXPECT_EQ(result.status, c.status) << shown;
  }
};

TEST_F(CommandLine, MalformedCommandLinesPrintTheirTextAndStatus) {
  // The status tells two kinds of mistake apart. An unknown first word, including one in the wrong
  // case, gives the usage text with 69; a known command with bad arguments gives 64, as does an
  // empty command line. Among the switches, a repeat or a clash has its own message only where the
  // command takes that switch: "/insert /bps /bps rom_name.sfc" is "given twice", while "/check
  // /ips /ips rom_name.sfc" is the plain ROM name error. A clash names the later switch first.
  const CommandLineCase cases[] = {
      {{}, usage, 64},
      {{"/display"}, display_example, 64},
      {{"/display", "/faces"}, no_rom_name, 64},
      {{"/display", "/names"}, no_rom_name, 64},
      {{"/display", "/faces", "/m"}, no_rom_name, 64},
      {{"/display", "/names", "rom_name.sfc", "x"}, no_rom_name, 64},
      {{"/display", "/names", "rom_name.sfc", "/m"}, no_rom_name, 64},
      {{"/display", "/faces", "/m", "rom_name.sfc", "x"}, no_rom_name, 64},
      {{"/display", "/m", "/faces", "rom_name.sfc"}, invalid_setting, 64},
      {{"/display", "/FACES", "rom_name.sfc"}, invalid_setting, 64},
      {{"/display", "faces"}, invalid_setting, 64},
      {{"/display", "/SLOTS", "rom_name.sfc"}, invalid_setting, 64},
      {{"/display", "/slots"}, no_rom_name, 64},
      {{"/display", "", "rom_name.sfc"}, invalid_setting, 64},
      {{"/insert"}, no_rom_name, 64},
      {{"/insert", "/m"}, no_rom_name, 64},
      {{"/insert", "rom_name.sfc", "/m"}, no_rom_name, 64},
      {{"/insert", "/m", "rom_name.sfc", "x"}, no_rom_name, 64},
      {{"/check"}, no_rom_name, 64},
      {{"/check", "/m"}, no_rom_name, 64},
      {{"/check", "rom_name.sfc", "/m"}, no_rom_name, 64},
      {{"/check", "/m", "rom_name.sfc", "x"}, no_rom_name, 64},
      {{"/Check", "rom_name.sfc"}, usage, 69},
      {{"/dump"}, no_rom_name, 64},
      {{"/dump", "/m"}, no_rom_name, 64},
      {{"/dump", "rom_name.sfc", "/m"}, no_rom_name, 64},
      {{"/dump", "/m", "rom_name.sfc", "x"}, no_rom_name, 64},
      {{"/dump", "/png"}, no_rom_name, 64},
      {{"/insert", "/png"}, no_rom_name, 64},
      {{"/check", "/png"}, no_rom_name, 64},
      {{"/dump", "/png", "/m"}, no_rom_name, 64},
      {{"/insert", "/png", "rom_name.sfc", "/m"}, no_rom_name, 64},
      {{"/dump", "/png", "/m", "rom_name.sfc", "x"}, no_rom_name, 64},
      {{"/insert", "/bps"}, no_rom_name, 64},
      {{"/insert", "/ips"}, no_rom_name, 64},
      {{"/insert", "/png", "/bps"}, no_rom_name, 64},
      {{"/insert", "/bps", "/m"}, no_rom_name, 64},
      {{"/insert", "/bps", "/ips", "rom_name.sfc"}, "ERROR: /ips cannot go with /bps: a patch is IPS or BPS, choose one\n", 64},
      {{"/insert", "/ips", "/m", "/bps", "rom_name.sfc"}, "ERROR: /bps cannot go with /ips: a patch is IPS or BPS, choose one\n", 64},
      {{"/insert", "/bps", "/bps", "rom_name.sfc"}, "ERROR: /bps given twice\n", 64},
      {{"/insert", "/ips", "/png", "/ips", "rom_name.sfc"}, "ERROR: /ips given twice\n", 64},
      {{"/insert", "/png", "/m", "/png", "rom_name.sfc"}, "ERROR: /png given twice\n", 64},
      {{"/dump", "/png", "/png", "rom_name.sfc"}, "ERROR: /png given twice\n", 64},
      {{"/insert", "/m", "/m", "rom_name.sfc"}, no_rom_name, 64},  // four arguments, the third not a switch it lacks
      {{"/insert", "/bps", "/x", "rom_name.sfc"}, no_rom_name, 64},
      {{"/check", "/ips", "/ips", "rom_name.sfc"}, no_rom_name, 64},
      {{"/insert", "/bps", "rom_name.sfc", "/m"}, no_rom_name, 64},
      {{"/check", "/bps", "rom_name.sfc"}, no_rom_name, 64},
      {{"/check", "/png", "/ips", "rom_name.sfc"}, no_rom_name, 64},
      {{"/dump", "/bps", "rom_name.sfc"}, no_rom_name, 64},
      {{"/bps", "rom_name.sfc"}, usage, 69},
      {{"/sheet"}, no_rom_name, 64},
      {{"/sheet", "/m"}, no_rom_name, 64},
      {{"/sheet", "rom_name.sfc", "x"}, no_rom_name, 64},
      {{"/png", "rom_name.sfc"}, usage, 69},
      {{"/display", "/png", "rom_name.sfc"}, invalid_setting, 64},
      {{"/DUMP", "rom_name.sfc"}, usage, 69},
      {{"dump", "rom_name.sfc"}, usage, 69},
      {{"/faces", "rom_name.sfc"}, usage, 69},
      {{"/dum", "rom_name.sfc"}, usage, 69},
      {{"/display/faces", "rom_name.sfc"}, usage, 69},
      {{"/m"}, usage, 69},
      {{""}, usage, 69},
      {{"/version", "rom_name.sfc"}, usage, 64},
      {{"/version", "/m"}, usage, 64},
      {{"/version", ""}, usage, 64},
      {{"/Version"}, usage, 69},
      {{"version"}, usage, 69},
      {{"/display", "/version", "rom_name.sfc"}, invalid_setting, 64},
  };
  // The image named in the rows exists, so a row that wrongly got past the argument checks would
  // reach a real file instead of stopping at one that cannot be opened.
  write_rom(romkit::blank_rom());
  const romkit::Bytes before = read_rom();
  for (const auto& c : cases) expect_case(c);
  // Checked once after the whole table: a difference shows that some row wrote to the image, but
  // not which one.
  EXPECT_TRUE(harness::same_bytes(read_rom(), before));
}

// Rows that reach a command hand it the right argument as the ROM name: the
// name is reported back when it cannot be opened.
TEST_F(CommandLine, EveryFormPassesItsRomNameOn) {
  // The last argument is taken as the ROM name even when it looks like a switch, provided enough
  // arguments come before it. "/insert /m" has no ROM name, but "/insert /m /m" tries to open a
  // file called /m. For the same reason "/insert /bps /bps" reports a missing file, whereas adding
  // rom_name.sfc after it makes the second /bps a repeated switch.
  const CommandLineCase cases[] = {
      {{"/display", "/faces", "missing.sfc"}, "ERROR: Cannot open rom file missing.sfc\n", 66},
      {{"/display", "/faces", "/m", "missing.sfc"}, "ERROR: Cannot open rom file missing.sfc\n", 66},
      {{"/display", "/names", "missing.sfc"}, "ERROR: Cannot open rom file missing.sfc\n", 66},
      {{"/display", "/names", "/m", "missing.sfc"}, "ERROR: Cannot open rom file missing.sfc\n", 66},
      {{"/display", "/slots", "missing.sfc"}, "ERROR: Cannot open rom file missing.sfc\n", 66},
      {{"/display", "/slots", "/m", "missing.sfc"}, "ERROR: Cannot open rom file missing.sfc\n", 66},
      {{"/display", "/faces", "/m", "/m"}, "ERROR: Cannot open rom file /m\n", 66},
      {{"/display", "/names", "/m", "/m"}, "ERROR: Cannot open rom file /m\n", 66},
      {{"/insert", "missing.sfc"}, "ERROR: Cannot open rom file missing.sfc\n", 66},
      {{"/insert", "/m", "missing.sfc"}, "ERROR: Cannot open rom file missing.sfc\n", 66},
      {{"/insert", "/m", "/m"}, "ERROR: Cannot open rom file /m\n", 66},
      {{"/check", "missing.sfc"}, "ERROR: Cannot open rom file missing.sfc\n", 66},
      {{"/check", "/m", "missing.sfc"}, "ERROR: Cannot open rom file missing.sfc\n", 66},
      {{"/check", "/m", "/m"}, "ERROR: Cannot open rom file /m\n", 66},
      {{"/dump", "missing.sfc"}, "ERROR: Cannot open rom file missing.sfc\n", 66},
      {{"/dump", "/png", "missing.sfc"}, "ERROR: Cannot open rom file missing.sfc\n", 66},
      {{"/insert", "/png", "/m", "missing.sfc"}, "ERROR: Cannot open rom file missing.sfc\n", 66},
      {{"/check", "/png", "missing.sfc"}, "ERROR: Cannot open rom file missing.sfc\n", 66},
      {{"/insert", "/m", "/png"}, "ERROR: Cannot open rom file /png\n", 66},  // "/png" after "/m" is the ROM name
      {{"/check", "/m", "/png"}, "ERROR: Cannot open rom file /png\n", 66},
      {{"/insert", "/png", "/png"}, "ERROR: Cannot open rom file /png\n", 66},
      {{"/insert", "/bps", "missing.sfc"}, "ERROR: Cannot open rom file missing.sfc\n", 66},
      {{"/insert", "/ips", "/m", "missing.sfc"}, "ERROR: Cannot open rom file missing.sfc\n", 66},
      {{"/insert", "/png", "/bps", "missing.sfc"}, "ERROR: Cannot open rom file missing.sfc\n", 66},
      {{"/insert", "/ips", "/png", "/m", "missing.sfc"}, "ERROR: Cannot open rom file missing.sfc\n", 66},
      {{"/insert", "/bps", "/bps"}, "ERROR: Cannot open rom file /bps\n", 66},
      {{"/sheet", "missing.sfc"}, "ERROR: Cannot open rom file missing.sfc\n", 66},
      {{"/display", "/faces", "name with spaces*.sfc"}, "ERROR: Cannot open rom file name with spaces*.sfc\n", 66},
      // Beside a ROM image a wildcard is still taken literally, by every build.
      {{"/display", "/names", "*.sfc"}, "ERROR: Cannot open rom file *.sfc\n", 66},
      {{"/dump", "rom_name.sf?"}, "ERROR: Cannot open rom file rom_name.sf?\n", 66},
  };
  // Needed by the wildcard rows: both patterns match rom_name.sfc, so an expanded pattern would
  // open it and the expected error would not appear. Without a matching file those rows would
  // prove nothing.
  write_rom(romkit::blank_rom());
  for (const auto& c : cases) expect_case(c);
}

// The version the build carries: X.Y.Z on a release's commit, X.Y.Z-N-gHASH
// on any other (the tool under test is built from this checkout too).
TEST_F(CommandLine, VersionIsOneLineAndStatusZero) {
  const auto result = run({"/version"});
  // The literals are joined at compile time, so TVN_VERSION_TEXT has to be defined as a quoted
  // string.
  EXPECT_EQ(result.out, "tvn " TVN_VERSION_TEXT "\n");
  // The line above checks the text with plain newlines; this one checks the raw output against the
  // platform's own line ends.
  EXPECT_EQ(harness::printable(result.raw_out), harness::printable(harness::platform_text("tvn " TVN_VERSION_TEXT "\n")));
  EXPECT_EQ(result.status, 0);
}

// The switches after the command word come in any order: each order runs the
// same command.
TEST_F(CommandLine, SwitchesComeInAnyOrder) {
  write_rom(portrait_rom::image());
  // Both kinds of file are dumped because the first group below inserts without /png and the
  // second with it.
  ASSERT_EQ(run({"/dump", "rom_name.sfc"}).status, 0);
  ASSERT_EQ(run({"/dump", "/png", "rom_name.sfc"}).status, 0);
  // Each group holds one set of switches in different orders. The second tries four of the six
  // possible orders of its three switches.
  const std::vector<std::vector<std::string>> orders[] = {
      {{"/m", "/bps"}, {"/bps", "/m"}},
      {{"/m", "/png", "/ips"}, {"/png", "/m", "/ips"}, {"/ips", "/png", "/m"}, {"/ips", "/m", "/png"}},
  };
  for (const auto& group : orders) {
    // Starts empty for each group, since only orders within a group must agree; the groups differ
    // in picture format and patch type.
    std::string first;
    for (const auto& switches : group) {
      std::vector<std::string> args = {"/insert"};
      args.insert(args.end(), switches.begin(), switches.end());
      args.push_back("rom_name.sfc");
      const std::string shown = command_line(args);
      const auto result = run(args);
      EXPECT_EQ(result.status, 0) << shown;
      // Shows that /m took effect in this position: the location is given as a SNES address, not
      // as a ROM file location.
      EXPECT_NE(result.out.find("into SNES memory location $988000\n"), std::string::npos) << shown << result.out;
      EXPECT_NE(result.out.find("Patch of "), std::string::npos) << shown;
      // The first order's output becomes the reference for the rest of its group, so its own
      // comparison below passes trivially; the two searches above are what check it.
      if (first.empty()) first = result.out;
      EXPECT_EQ(result.out, first) << shown;
    }
  }
  // The six inserts asked for a patch, so the image must still equal a freshly built one.
  EXPECT_TRUE(harness::same_bytes(read_rom(), portrait_rom::image()));
}

// The tables compare the normalised output, which would hide a wrong line end. This test compares
// the raw bytes of the usage text, obtained by running with no arguments.
TEST_F(CommandLine, LineEndsFollowThePlatformsTextStream) {
  const auto result = run({});
  EXPECT_EQ(harness::printable(result.raw_out), harness::printable(harness::platform_text(usage)));
}

}  // namespace
