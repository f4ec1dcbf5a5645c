// Any ROM image: rom_open, both table loaders through the three listings, the dump
// into the scratch folder, then the insert of what the dump wrote into a BPS
// patch and in place: in place it must give back the image unchanged but for
// bit 15 of the colour words, and the patch applied to the image as it was
// must give exactly that.
//
// The input describes the image compactly, so that short inputs reach the
// tables and the portraits: 3 bytes of image size (up to 4 MB), then records
// of a kind byte and its operands:
//   0: portrait entry   slot, 4-byte address
//   1: name entry       slot, 4-byte address
//   2: identity         6 bytes at 0x7FB0
//   3: data             3-byte file offset, 2-byte length (up to 4 KB), bytes
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <vector>

#include "commands/dump.h"
#include "commands/insert.h"
#include "commands/listings.h"
#include "workspace/workspace.h"
#include "fuzz_support.h"

namespace {

constexpr const char* rom_path = "rom_name.sfc";

struct Reader {
  const std::uint8_t* data;
  std::size_t left;
  bool take(std::size_t n, std::uint64_t& value) {
    if (left < n) return false;
    value = 0;
    for (std::size_t i = 0; i < n; ++i) value |= static_cast<std::uint64_t>(data[i]) << (8 * i);
    data += n;
    left -= n;
    return true;
  }
};

void put(int fd, std::uint64_t size, std::uint64_t offset, const std::uint8_t* bytes, std::size_t n) {
  if (offset >= size) return;
  if (offset + n > size) n = static_cast<std::size_t>(size - offset);
  if (pwrite(fd, bytes, n, static_cast<off_t>(offset)) != static_cast<ssize_t>(n)) __builtin_trap();
}

void put_le(int fd, std::uint64_t size, std::uint64_t offset, std::uint64_t value, int n) {
  std::uint8_t bytes[8];
  for (int i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  put(fd, size, offset, bytes, static_cast<std::size_t>(n));
}

std::uint64_t build_image(const std::uint8_t* data, std::size_t size) {
  Reader in{data, size};
  std::uint64_t image_size = 0;
  if (!in.take(3, image_size)) image_size = 0;
  image_size &= 0x3FFFFF;
  const int fd = open(rom_path, O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(image_size)) != 0) __builtin_trap();
  std::uint64_t kind = 0, slot = 0, value = 0, offset = 0, length = 0;
  while (in.take(1, kind)) {
    switch (kind % 4) {
      case 0:
        if (!in.take(1, slot) || !in.take(4, value)) break;
        slot %= 170;
        put_le(fd, image_size, 0x8F995 + 2 * slot, value & 0xFFFF, 2);
        put_le(fd, image_size, 0x8FAE9 + 2 * slot, value >> 16, 2);
        break;
      case 1:
        if (!in.take(1, slot) || !in.take(4, value)) break;
        put_le(fd, image_size, 0x220121 + 4 * (slot % 170), value, 4);
        break;
      case 2:
        if (in.left < 6) break;
        put(fd, image_size, 0x7FB0, in.data, 6);
        in.data += 6, in.left -= 6;
        break;
      default:
        if (!in.take(3, offset) || !in.take(2, length)) break;
        length &= 0xFFF;
        if (length > in.left) length = in.left;
        put(fd, image_size, offset, in.data, static_cast<std::size_t>(length));
        in.data += length, in.left -= static_cast<std::size_t>(length);
    }
  }
  close(fd);
  return image_size;
}

std::vector<std::uint8_t> read_image(const char* path = rom_path) {
  const int fd = open(path, O_RDONLY);
  if (fd < 0) __builtin_trap();
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(lseek(fd, 0, SEEK_END)));
  if (pread(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) __builtin_trap();
  close(fd);
  return bytes;
}

void insert_bps_patch(const char* path) {
  workspace.patch_format = patch_bps;
  insert_portraits(path);
}

std::uint64_t bps_number(const std::vector<std::uint8_t>& patch, std::size_t& at) {
  std::uint64_t value = 0, shift = 1;
  for (;;) {
    if (at >= patch.size()) __builtin_trap();
    const std::uint8_t x = patch[at++];
    value += (x & 0x7F) * shift;
    if (x & 0x80) return value;
    shift <<= 7;
    value += shift;
  }
}

// The patch's SourceRead and TargetRead actions over source (its only
// actions); the three checksums are the tests' to check.
std::vector<std::uint8_t> apply_bps(const std::vector<std::uint8_t>& patch, const std::vector<std::uint8_t>& source) {
  if (patch.size() < 16 || std::memcmp(patch.data(), "BPS1", 4) != 0) __builtin_trap();
  std::size_t at = 4;
  if (bps_number(patch, at) != source.size()) __builtin_trap();
  const std::uint64_t target_size = bps_number(patch, at);
  if (bps_number(patch, at) != 0) __builtin_trap();
  std::vector<std::uint8_t> target;
  while (at < patch.size() - 12) {
    const std::uint64_t action = bps_number(patch, at), length = (action >> 2) + 1;
    if ((action & 3) > 1 || target.size() + length > target_size) __builtin_trap();
    if ((action & 3) == 0) {
      target.insert(target.end(), source.begin() + static_cast<long>(target.size()),
                    source.begin() + static_cast<long>(target.size() + length));
    } else {
      if (at + length > patch.size() - 12) __builtin_trap();
      target.insert(target.end(), patch.begin() + static_cast<long>(at), patch.begin() + static_cast<long>(at + length));
      at += length;
    }
  }
  if (target.size() != target_size) __builtin_trap();
  return target;
}

// A dumped bitmap (its 32-entry table at 54, its pixels at 182) with entry j
// of its table holding what entry j + turn held, and its pixels following.
void rotate_colour_table(const std::filesystem::path& path, unsigned turn) {
  std::vector<std::uint8_t> file = read_image(path.c_str());
  if (file.size() != 2870) __builtin_trap();
  const std::vector<std::uint8_t> table(file.begin() + 54, file.begin() + 182);
  for (unsigned j = 0; j < 32; ++j) std::memcpy(&file[54 + 4 * j], &table[4 * ((j + turn) % 32)], 4);
  for (std::size_t i = 182; i < file.size(); ++i) file[i] = static_cast<std::uint8_t>((file[i] + 32 - turn % 32) % 32);
  write_whole_file(path.c_str(), file.data(), file.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  enter_scratch_folder();
  build_image(data, size);
  run_command(list_portrait_addresses, rom_path);
  run_command(list_name_addresses, rom_path);
  run_command(list_slots, rom_path);
  std::error_code ignored;
  std::filesystem::remove_all("portraits", ignored);  // no bitmap of an earlier input survives
  const int dumped = run_command(dump_portraits, rom_path);
  if (dumped != -1) return 0;  // a rejected image: nothing to insert
  const std::vector<std::uint8_t> before = read_image();
  if (run_command(insert_bps_patch, rom_path) != -1) __builtin_trap();
  if (read_image() != before) __builtin_trap();  // only read
  const std::vector<std::uint8_t> patched = apply_bps(read_image("rom_name.bps"), before);
  const int inserted = run_command(insert_portraits, rom_path);
  if (inserted != -1) __builtin_trap();  // the dump's own bitmaps must go back in
  const std::vector<std::uint8_t> after = read_image();
  if (after.size() != before.size() || patched != after) __builtin_trap();
  // The dump's bitmaps with their colour tables rotated, as an editor may
  // reorder them: every slot is compared with the image as the walk then
  // finds it, so the patch must still give what the in-place insert leaves,
  // and the dry run must take every file.
  std::uint8_t turn = size > 0 ? static_cast<std::uint8_t>(1 + data[size - 1] % 31) : 1;
  for (const auto& entry : std::filesystem::directory_iterator("portraits")) rotate_colour_table(entry.path(), turn++);
  write_whole_file(rom_path, before.data(), before.size());
  if (run_command(check_portraits, rom_path) != -1) __builtin_trap();
  if (run_command(insert_bps_patch, rom_path) != -1) __builtin_trap();
  const std::vector<std::uint8_t> patched_again = apply_bps(read_image("rom_name.bps"), before);
  if (run_command(insert_portraits, rom_path) != -1) __builtin_trap();
  if (read_image() != patched_again) __builtin_trap();

  // Whole pages compare at once; only a page that differs is walked byte by byte.
  constexpr std::size_t page = 4096;
  for (std::size_t at = 0; at < after.size(); at += page) {
    const std::size_t n = std::min(page, after.size() - at);
    if (std::memcmp(&after[at], &before[at], n) == 0) continue;
    for (std::size_t i = at; i < at + n; ++i) {
      if (after[i] != before[i] && after[i] != (before[i] & 0x7F)) __builtin_trap();  // only bit 15 of a colour word
    }
  }
  return 0;
}
