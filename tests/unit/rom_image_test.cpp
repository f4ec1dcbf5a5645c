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
  const IdentityCase cases[] = {{"93QVKD", false}, {"93qvkd", true}, {"93Q\0KD", true}, {"93QVKE", true}};
  for (const auto& c : cases) {
    SetUp();
    Bytes rom = romkit::blank_rom();
    std::memcpy(&rom[romkit::identity_offset], c.bytes, 6);
    EXPECT_EQ(open(rom), c.warns ? identity_warning : "") << harness::printable(std::string(c.bytes, 6));
  }
}

TEST_F(RomImageTest, BothWarningsPrintSizeFirst) {
  const std::string path = (dir / "rom_name.sfc").string();
  // Every size that ends inside the identity has bit 9 set, so a short image
  // that passes the header test ends before the identity: all six bytes stay zero.
  EXPECT_EQ(open(romkit::blank_rom(0x1000)), size_warning_for(path) + identity_warning);
  EXPECT_EQ(std::string(workspace.rom.identity, 7), std::string(7, '\0'));
}

TEST_F(RomImageTest, PortraitTableJoinsBankAndOffsetWords) {
  Bytes rom = romkit::blank_rom();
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

// A short image still loads: a bank word past the end repeats the last word
// that went through the read buffer.
TEST_F(RomImageTest, ShortImageRepeatsTheLastBankWord) {
  auto bank_word = [](unsigned slot) { return 0x1000u + slot * 0x0101u; };  // high byte 0x10 + slot, low byte slot
  const std::size_t size = 0x8FC00;  // ends inside the bank words; bit 9 clear
  Bytes rom = romkit::blank_rom();
  for (unsigned slot = 0; slot < 170; ++slot) {
    romkit::set_portrait_address(rom, static_cast<int>(slot), bank_word(slot) << 16 | (0x8000u + slot));
  }
  rom.resize(size);
  open(rom);
  load_portrait_table();
  ASSERT_EQ((size - romkit::portrait_bank_words) / 2, 139u) << "slots 0 to 138 have whole bank words";
  EXPECT_EQ(workspace.portrait_table.entry[138] >> 16, bank_word(138));
  // Slot 139 gets only its low byte; the high byte is still slot 138's.
  const unsigned partial = (bank_word(138) & 0xFF00u) | (bank_word(139) & 0xFFu);
  EXPECT_EQ(workspace.portrait_table.entry[139] >> 16, partial);
  EXPECT_EQ(workspace.portrait_table.entry[169] >> 16, partial);
  EXPECT_EQ(workspace.portrait_table.entry[169] & 0xFFFFu, 0x8000u + 169) << "offset words lie before the end";
}

TEST_F(RomImageTest, ShortImageBeforeBothTablesLeavesBanksZero) {
  const std::size_t size = romkit::portrait_offset_words + 2 * 50 + 1;  // half of slot 50's offset word
  Bytes rom = romkit::blank_rom(0x300000);
  for (int slot = 0; slot < 170; ++slot) romkit::set_portrait_address(rom, slot, 0x1F0000u | (0x8100u + static_cast<unsigned>(slot) * 0x0101u));
  rom.resize(size);
  open(rom);
  load_portrait_table();
  EXPECT_EQ(workspace.portrait_table.entry[0], 0x8100u) << "no bank word was read: the buffer held zero";
  EXPECT_EQ(workspace.portrait_table.entry[49], 0x8100u + 49 * 0x0101u);
  const unsigned slot49 = 0x8100u + 49 * 0x0101u, slot50 = 0x8100u + 50 * 0x0101u;
  EXPECT_EQ(workspace.portrait_table.entry[50], (slot49 & 0xFF00u) | (slot50 & 0xFFu));
  EXPECT_EQ(workspace.portrait_table.entry[169], workspace.portrait_table.entry[50]);
}

TEST_F(RomImageTest, ShortImageLeavesNameEntriesZero) {
  const std::size_t size = romkit::name_table_offset + 4 * 10 + 2;  // half of entry 10
  Bytes rom = romkit::blank_rom(0x300000);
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
