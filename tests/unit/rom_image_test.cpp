/*
 * ROM images are built in memory, stored in a temporary directory and opened with rom_open, whose
 * printed warnings and resulting workspace state are checked. An odd size or identity only warns,
 * while a copier header or an image too short for the portrait tables ends the process with code
 * 65, so those cases run as death tests. The table tests open an image first, because
 * load_portrait_table and load_name_table take no arguments and work on the open ROM. Loops that
 * open several images call SetUp for each, which closes the last one and clears the workspace.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "harness.h"
#include "rom/address_tables.h"
#include "rom/rom_image.h"
#include "rom_builder.h"
#include "workspace_fixture.h"

namespace {

using romkit::Bytes;

const std::string size_warning_for(const std::string& path) {
  return "WARNING: " + path + " is not the expected size of 3145728 bytes\n";
}
const std::string identity_warning = "WARNING: Unexpected ROM image, expecting Torvane TE (U) for the SNES\n";

class RomImageTest : public WorkspaceTest {
 protected:
  // Each image gets the same file name and replaces the one before it, so a test can work out the
  // path, and with it the expected warning, before the image is stored.
  std::string store(const Bytes& rom) {
    const auto path = (dir / "rom_name.sfc").string();
    romkit::write_file(path, rom);
    return path;
  }
  // Opens the image in-process and returns what rom_open printed.
  std::string open(const Bytes& rom) {
    const std::string path = store(rom);
    return captured_output([&] { rom_open(path.c_str()); });
  }
  harness::TempDir dir;
};

struct SizeCase {
  std::size_t size;
  bool size_warning;
};

TEST_F(RomImageTest, SizeOtherThanThreeMegabytesWarnsAndGoesOn) {
  const SizeCase cases[] = {
      {0x300000, false},         // exactly 3 MB
      {0x300000 + 1024, true},   // bit 9 clear: not a header
      {0x200000, true},          // 2 MB
  };
  for (const auto& c : cases) {
    SetUp();
    const std::string path = (dir / "rom_name.sfc").string();
    const std::string out = open(romkit::blank_rom(c.size));
    EXPECT_EQ(out, c.size_warning ? size_warning_for(path) : "") << "size " << c.size;
    EXPECT_EQ(workspace.rom.is_open, 1);
    EXPECT_EQ(workspace.rom.size, static_cast<std::int64_t>(c.size));
  }
}

TEST_F(RomImageTest, SizeWithBitNineSetIsACopierHeader) {
  // 512 is bit 9 itself, and 1536 is 1024 + 512, so both sizes have the bit set. A whole 3 MB
  // image behind the extra 512 bytes is refused too, not opened with a warning.
  for (std::size_t size : {std::size_t{0x300000 + 512}, std::size_t{1536}}) {
    const std::string path = store(romkit::blank_rom(size));
    EXPECT_EXIT(rom_open(path.c_str()), ::testing::ExitedWithCode(65), "") << "size " << size;
  }
}

TEST_F(RomImageTest, IdentityMustBeTheSixCharactersExactly) {
  struct IdentityCase {
    const char* bytes;
    bool warns;
  };
  // The zero byte inside the third case checks that the comparison covers six bytes and does not
  // stop at a terminator; the lower-case case checks that letter case counts.
  const IdentityCase cases[] = {{"93QVKD", false}, {"93qvkd", true}, {"93Q\0KD", true}, {"93QVKE", true}};
  for (const auto& c : cases) {
    SetUp();
    Bytes rom = romkit::blank_rom();
    // Copies exactly six bytes, embedded zero included; the literal's own terminator stays out of
    // the image.
    std::memcpy(&rom[romkit::identity_offset], c.bytes, 6);
    EXPECT_EQ(open(rom), c.warns ? identity_warning : "") << harness::printable(std::string(c.bytes, 6));
  }
}

TEST_F(RomImageTest, BothWarningsPrintSizeFirst) {
  const std::string path = (dir / "rom_name.sfc").string();
  // The false argument leaves the identity out of the image, so both warnings are due.
  EXPECT_EQ(open(romkit::blank_rom(0x100000, false)), size_warning_for(path) + identity_warning);
}

// A file that ends before the portrait tables do is no image of the game:
// refused, whatever its identity; one that holds them whole opens (with the
// size warning). A size with bit 9 set is told as a copier header first.
TEST_F(RomImageTest, AFileShorterThanThePortraitTablesIsRefused) {
  // The bank words are 170 two-byte entries, and their end is the shortest size accepted. The
  // assertion ties the builder's layout to the tool's own limit, so a change to one alone stops
  // the test here.
  const std::size_t tables_end = romkit::portrait_bank_words + 2 * 170;
  ASSERT_EQ(static_cast<std::int64_t>(tables_end), rom_shortest_size);
  for (const std::size_t size : {std::size_t{0}, std::size_t{11}, std::size_t{0x8000}, tables_end - 1}) {
    // The identity is written at full size and the image cut afterwards, so the write stays in
    // bounds even for the sizes of 0 and 11.
    Bytes rom = romkit::blank_rom();
    std::memcpy(&rom[romkit::identity_offset], "93QVKD", 6);
    rom.resize(size);
    const std::string path = store(rom);
    EXPECT_EXIT(rom_open(path.c_str()), ::testing::ExitedWithCode(65), "") << "size " << size;
  }
  SetUp();
  EXPECT_EQ(open(romkit::blank_rom(tables_end, false)), size_warning_for((dir / "rom_name.sfc").string()) + identity_warning);
  EXPECT_EQ(workspace.rom.is_open, 1);
}

TEST_F(RomImageTest, PortraitTableJoinsBankAndOffsetWords) {
  Bytes rom = romkit::blank_rom();
  // The builder stores the upper and lower 16 bits in separate tables: 0x2F8123 becomes bank word
  // 0x002F and offset word 0x8123, which loading must join again.
  romkit::set_portrait_address(rom, 0, 0x2F8123);
  romkit::set_portrait_address(rom, 1, 0x7E1000);
  romkit::set_portrait_address(rom, 169, 0x01238000);  // bank word 0x0123: its high byte lands in bits 24-31
  open(rom);
  load_portrait_table();
  EXPECT_EQ(workspace.portrait_table.entry[0], 0x2F8123u);
  EXPECT_EQ(workspace.portrait_table.entry[1], 0x7E1000u);
  EXPECT_EQ(workspace.portrait_table.entry[2], 0u);
  EXPECT_EQ(workspace.portrait_table.entry[169], 0x01238000u);
}

TEST_F(RomImageTest, NameTableReadsWholeWords) {
  Bytes rom = romkit::blank_rom();
  romkit::set_name_address(rom, 0, 0x448121);
  romkit::set_name_address(rom, 169, 0xDEADBEEF);
  open(rom);
  load_name_table();
  EXPECT_EQ(workspace.name_table.entry[0], 0x448121u);
  EXPECT_EQ(workspace.name_table.entry[169], 0xDEADBEEFu);
}

TEST_F(RomImageTest, ShortImageLeavesNameEntriesZero) {
  // The cut falls after the low two bytes of entry 10. Stored low byte first, 0x4481210A then
  // reads as 0x0000210A, and the later entries stay zero.
  const std::size_t size = romkit::name_table_offset + 4 * 10 + 2;  // half of entry 10
  Bytes rom = romkit::blank_rom(0x300000);
  // Every slot gets a distinct non-zero address, so a zero after loading comes from the cut and
  // not from the image.
  for (int slot = 0; slot < 170; ++slot) romkit::set_name_address(rom, slot, 0x44812100u + static_cast<unsigned>(slot));
  rom.resize(size);
  open(rom);
  load_name_table();
  EXPECT_EQ(workspace.name_table.entry[9], 0x44812100u + 9);
  EXPECT_EQ(workspace.name_table.entry[10], (0x44812100u + 10) & 0xFFFFu);
  EXPECT_EQ(workspace.name_table.entry[11], 0u);
  EXPECT_EQ(workspace.name_table.entry[169], 0u);
}

}  // namespace
