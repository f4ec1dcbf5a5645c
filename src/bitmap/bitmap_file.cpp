#include "bitmap/bitmap_file.h"

#include <cstring>

#include "bitmap/jpeg_reader.h"
#include "bitmap/png_codec.h"
#include "cli/report.h"
#include "rom/rom_image.h"
#include "workspace/buffered_bytes.h"
#include "workspace/same_bytes.h"
#include "workspace/workspace.h"

static bool opened(FileHandle file) {
  BitmapFile& bitmap = workspace.bitmap_file;
  bitmap.file = file;
  bitmap.is_open = file != no_file ? 1 : 0;
  bitmap.pending = 0;
  bitmap.written = 0;
  bitmap.replaced_size = 0;
  bitmap.write_failed = false;
  bitmap.created = false;
  return file != no_file;
}

bool open_bitmap_file(const char* path) {
  FileIdentity identity{};
  std::int64_t size = 0;
  const bool open = opened(platform_open_existing(path, false, &identity, &size));
  workspace.bitmap_file.size = size;
  return open;
}

void start_bitmap_bytes() {
  BitmapFile& bitmap = workspace.bitmap_file;
  bitmap.pending = 0;
  bitmap.written = 0;
  bitmap.write_failed = false;
}

// A dump writes over the files of the last dump, of the same length. Opened
// without cutting them, their blocks stay and are written over; cut to
// nothing on open (O_TRUNC, "wb"), each file's blocks are freed and taken
// again, and ext4 also starts writing such a file's data to the disk at its
// close (its guard for files replaced by truncation, auto_da_alloc). Timed
// writing 155 files of 2,870 bytes over files of that length, medians of 41
// interleaved runs: 0.60 ms in place against 13.4 ms cut, 22 times, on the
// build machine's ext4 (mounted with discard); on a fresh ext4 of default
// options 0.65 against 4.8 ms (7.4 times; 4.1 times with noauto_da_alloc);
// on tmpfs 0.38 against 0.87 ms. The file is cut at the close, to what was
// written, only when it was longer (close_bitmap_file).
//
// Written over in place, a file is briefly neither the earlier one nor the
// new one (and a new file is empty until its bytes are written): the signals
// that end the process are held from the create to the close, so a signal
// leaves the earlier file or the whole new one, never a part (a dump or a fit
// that keeps the earlier file under a backup name first creates the file
// twice, and holds them from the first create).
bool create_bitmap_file(const char* path) {
  BitmapFile& bitmap = workspace.bitmap_file;
  std::int64_t size = 0;
  if (!bitmap.signals_held) platform_hold_signals();
  bitmap.signals_held = true;
  if (!rom_may_replace(path, &size)) return false;
  const std::size_t pending = bitmap.pending;  // bytes put together before the file was opened
  const bool failed = bitmap.write_failed;
  if (!opened(platform_open_for_rewrite(path))) return false;
  platform_stop_if_asked("TVN_STOP_WHEN_WRITING", path);
  bitmap.created = true;
  bitmap.pending = pending;
  bitmap.write_failed = failed;
  bitmap.replaced_size = size;
  return true;
}

bool bitmap_file_holds_its_bytes() {
  BitmapFile& bitmap = workspace.bitmap_file;
  if (bitmap.written != 0 || bitmap.replaced_size != static_cast<std::int64_t>(bitmap.pending)) return false;
  std::uint8_t* earlier = workspace.image_chunk;
  static_assert(sizeof workspace.image_chunk >= sizeof bitmap.bytes);
  return platform_read_at(bitmap.file, 0, earlier, bitmap.pending) == bitmap.replaced_size &&
         same_bytes(earlier, bitmap.bytes, bitmap.pending);
}

void load_bitmap_bytes() {
  BitmapFile& bitmap = workspace.bitmap_file;
  const std::int64_t got = platform_read_at(bitmap.file, 0, bitmap.bytes, sizeof bitmap.bytes);
  // A failed read counts as an empty file. A full buffer leaves whole false, as more bytes may
  // follow.
  bitmap.loaded = got < 0 ? 0 : static_cast<std::size_t>(got);
  bitmap.whole = bitmap.loaded < sizeof bitmap.bytes;
}

bool read_bitmap_bytes(std::int64_t offset, std::uint8_t* buffer, std::size_t count) {
  const BitmapFile& bitmap = workspace.bitmap_file;
  const auto loaded = static_cast<std::int64_t>(bitmap.loaded);
  const auto end = offset + static_cast<std::int64_t>(count);
  // With a 2,870-byte file loaded whole, 2,688 bytes from 182 end at 2,870 and are copied; from
  // 183 they end at 2,871 and the answer is false.
  if (end <= loaded) {
    std::memcpy(buffer, bitmap.bytes + offset, count);
    return true;
  }
  if (bitmap.whole) return false;
  return platform_read_at(bitmap.file, offset, buffer, count) == static_cast<std::int64_t>(count);
}

static void write_out_pending() {
  BitmapFile& bitmap = workspace.bitmap_file;
  if (bitmap.pending == 0) return;
  if (!bitmap.is_open) {  // more than the buffer holds before the file is opened: never for a portrait
    bitmap.write_failed = true;
    bitmap.pending = 0;
    return;
  }
  write_out_at(bitmap.file, bitmap.written, bitmap.bytes, bitmap.pending, bitmap.write_failed);
}

void write_bitmap_bytes(const void* bytes, std::size_t count) {
  BitmapFile& bitmap = workspace.bitmap_file;
  append_buffered(bitmap.bytes, sizeof bitmap.bytes, bitmap.pending, bytes, count, write_out_pending);
}

void release_bitmap_file() {
  end_png_codec();
  end_jpeg_codec();
  BitmapFile& bitmap = workspace.bitmap_file;
  if (!bitmap.is_open) return;
  (void)platform_close(bitmap.file);
  bitmap.is_open = 0;
}

bool close_bitmap_file() {
  BitmapFile& bitmap = workspace.bitmap_file;
  write_out_pending();
  // A file written over a longer one ends where its own bytes end; one whose
  // bytes did not all reach it is emptied, so that nothing of the earlier file
  // stays behind what was written (the writer then removes it).
  if (bitmap.write_failed) {
    (void)platform_set_size(bitmap.file, 0);
  } else if (bitmap.replaced_size > bitmap.written && !platform_set_size(bitmap.file, bitmap.written)) {
    bitmap.write_failed = true;
  }
  const bool closed = platform_close(bitmap.file);
  bitmap.is_open = 0;
  const bool written = !bitmap.write_failed && closed;
  if (bitmap.created && bitmap.signals_held && written) {  // not at the close of a file only read
    bitmap.signals_held = false;
    platform_release_signals();  // a signal that came meanwhile ends the process here
  }
  return written;
}

void fail_portrait_write(const char* path) {
  const char* again = workspace.fitting ? "fit again" : "dump again";
  console_print("\nERROR: Cannot write bitmap image file %s\n", path);
  if (platform_remove_file(path)) {
    console_print("%s was removed, not left part-written; make room and %s\n", path, again);
  } else {
    console_print("%s is left empty (it could not be removed); make room and %s\n", path, again);
  }
  close_open_files();
  end_process(ex_ioerr);
}
