#include "patch/patch_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "patch/patch_changes.h"
#include "workspace/workspace.h"

namespace {

// Where the patch goes, and the CRC-32 of what it has been given so far.
struct PatchOutput {
  PatchOutputFunction put;
  uLong crc;
};

void put(PatchOutput& out, const void* bytes, std::size_t count) {
  out.put(bytes, count);
  out.crc = crc32(out.crc, static_cast<const Bytef*>(bytes), static_cast<uInt>(count));
}

void put_big_endian(PatchOutput& out, std::uint32_t value, int bytes) {
  std::uint8_t field[4];
  for (int i = 0; i < bytes; ++i) field[i] = static_cast<std::uint8_t>(value >> (8 * (bytes - 1 - i)));
  put(out, field, static_cast<std::size_t>(bytes));
}

void put_little_endian_32(PatchOutput& out, uLong value) {
  std::uint8_t field[4];
  for (int i = 0; i < 4; ++i) field[i] = static_cast<std::uint8_t>(value >> (8 * i));
  put(out, field, 4);
}

// IPS records can start at any offset below 0x454F46 ("EOF"); every portrait
// lies below 0x4006D0, since file offsets end at 0x3FFFFF.
void write_ips(PatchOutput& out) {
  put(out, "PATCH", 5);
  PatchCursor cursor{};
  PatchRun run{};
  while (next_changed_run(cursor, run)) {
    for (std::uint32_t done = 0; done < run.length;) {
      const std::uint32_t length = std::min<std::uint32_t>(run.length - done, 0xFFFF);
      put_big_endian(out, run.offset + done, 3);
      put_big_endian(out, length, 2);
      put(out, run.bytes + done, length);
      done += length;
    }
  }
  put(out, "EOF", 3);
}

// A BPS number: 7 bits a byte, low first, the last byte's top bit set, each
// further byte counting from one more than the bits before it can hold.
void put_bps_number(PatchOutput& out, std::uint64_t value) {
  for (;;) {
    const auto low = static_cast<std::uint8_t>(value & 0x7F);
    value >>= 7;
    if (value == 0) {
      const auto last = static_cast<std::uint8_t>(0x80 | low);
      put(out, &last, 1);
      return;
    }
    put(out, &low, 1);
    --value;
  }
}

constexpr std::uint64_t source_read = 0, target_read = 1;

void put_bps_action(PatchOutput& out, std::uint64_t action, std::uint64_t length) {
  put_bps_number(out, (length - 1) << 2 | action);
}

// The CRC-32 of the image as it is and as the patch leaves it, read a chunk
// at a time with the changed runs laid over the second.
bool image_checksums(uLong& source_crc, uLong& target_crc) {
  const auto size = static_cast<std::uint64_t>(workspace.rom.size);
  source_crc = crc32(0, Z_NULL, 0);
  target_crc = crc32(0, Z_NULL, 0);
  PatchCursor cursor{};
  PatchRun run{};
  bool have_run = next_changed_run(cursor, run);
  std::uint8_t* chunk = workspace.image_chunk;
  for (std::uint64_t at = 0; at < size;) {
    const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(size - at, image_chunk_size));
    if (platform_read_at(workspace.rom.file, static_cast<std::int64_t>(at), chunk, count) !=
        static_cast<std::int64_t>(count)) {
      return false;
    }
    source_crc = crc32(source_crc, chunk, static_cast<uInt>(count));
    const std::uint64_t end = at + count;
    while (have_run && run.offset < end) {
      const std::uint64_t run_end = run.offset + std::uint64_t{run.length};
      const std::uint64_t from = std::max<std::uint64_t>(run.offset, at), to = std::min(run_end, end);
      std::memcpy(chunk + (from - at), run.bytes + (from - run.offset), static_cast<std::size_t>(to - from));
      if (run_end > end) break;  // the rest of it lies in the next chunk
      have_run = next_changed_run(cursor, run);
    }
    target_crc = crc32(target_crc, chunk, static_cast<uInt>(count));
    at = end;
  }
  return true;
}

bool write_bps(PatchOutput& out) {
  uLong source_crc = 0, target_crc = 0;
  if (!image_checksums(source_crc, target_crc)) return false;
  const auto size = static_cast<std::uint64_t>(workspace.rom.size);
  put(out, "BPS1", 4);
  put_bps_number(out, size);
  put_bps_number(out, size);
  put_bps_number(out, 0);
  PatchCursor cursor{};
  PatchRun run{};
  std::uint64_t position = 0;  // of the target, written up to here
  while (next_changed_run(cursor, run)) {
    if (run.offset > position) put_bps_action(out, source_read, run.offset - position);
    put_bps_action(out, target_read, run.length);
    put(out, run.bytes, run.length);
    position = run.offset + std::uint64_t{run.length};
  }
  if (size > position) put_bps_action(out, source_read, size - position);
  put_little_endian_32(out, source_crc);
  put_little_endian_32(out, target_crc);
  put_little_endian_32(out, out.crc);
  return true;
}

}  // namespace

std::size_t patch_name_stem(const char* rom_path) {
  const std::size_t length = std::strlen(rom_path);
  for (std::size_t i = length; i-- > 0;) {
    if (rom_path[i] == '/' || rom_path[i] == path_separator) break;
    if (rom_path[i] == '.' && i > 0 && rom_path[i - 1] != '/' && rom_path[i - 1] != path_separator) return i;
  }
  return length;
}

const char* patch_file_extension() { return workspace.patch_format == patch_bps ? ".bps" : ".ips"; }

const char* patch_file_name(const char* rom_path) {
  char* name = workspace.patch_name_buffer;
  const std::size_t stem = patch_name_stem(rom_path);
  const int written = std::snprintf(name, sizeof workspace.patch_name_buffer, "%.*s%s", static_cast<int>(stem),
                                    rom_path, patch_file_extension());
  return written > 0 && static_cast<std::size_t>(written) < sizeof workspace.patch_name_buffer ? name : nullptr;
}

bool write_patch(PatchOutputFunction put) {
  PatchOutput out{put, crc32(0, Z_NULL, 0)};
  if (workspace.patch_format == patch_bps) return write_bps(out);
  write_ips(out);
  return true;
}
