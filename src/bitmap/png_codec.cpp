#include "bitmap/png_codec.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "workspace/workspace.h"

namespace {

// Every allocation of libpng, and of zlib beneath it, comes from the
// workspace's PNG arena, handed out in order and taken back whole when the
// codec ends: no memory is asked of the system per file, and a file that
// would need more than the arena (a huge image or huge chunks) fails as out
// of memory. Freeing a single block gives nothing back.
png_voidp arena_malloc(png_structp, png_alloc_size_t size) {
  PngArena& arena = workspace.png_arena;
  constexpr std::size_t alignment = alignof(std::max_align_t);
  const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
  if (size == 0) return nullptr;
  if (rounded > sizeof arena.bytes - arena.used) {
    arena.refused = true;
    return nullptr;  // libpng then reports it
  }
  png_voidp block = arena.bytes + arena.used;
  arena.used += rounded;
  return block;
}

void arena_free(png_structp, png_voidp) {}

[[noreturn]] void on_error(png_structp png, png_const_charp message) {
  PngCodec& codec = workspace.bitmap_file.png;
  std::strncpy(codec.error, message, sizeof codec.error - 1);
  codec.error[sizeof codec.error - 1] = '\0';
  std::longjmp(png_jmpbuf(png), 1);
}

void on_warning(png_structp, png_const_charp) {}  // nothing reaches the console but the tool's own lines

bool made(png_structp png) {
  PngCodec& codec = workspace.bitmap_file.png;
  if (png == nullptr) return false;
  codec.png = png;
  codec.info = png_create_info_struct(png);
  if (codec.info == nullptr) {
    end_png_codec();
    return false;
  }
  // Of the ancillary chunks only tRNS matters here: the others (text, colour
  // profiles, gamma and the like) are read past, their CRCs still checked,
  // and never decompressed or kept.
  static constexpr png_byte ignored[] = "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0"
                                        "sCAL\0sPLT\0sRGB\0tEXt\0tIME\0zTXt";
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, ignored, static_cast<int>(sizeof ignored / 5));
  return true;
}

}  // namespace

bool start_png_reader() {
  end_png_codec();
  workspace.bitmap_file.png.writing = false;
  return made(png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning, nullptr, arena_malloc,
                                       arena_free));
}

bool start_png_writer() {
  end_png_codec();
  workspace.bitmap_file.png.writing = true;
  return made(png_create_write_struct_2(PNG_LIBPNG_VER_STRING, nullptr, on_error, on_warning, nullptr, arena_malloc,
                                        arena_free));
}

void end_png_codec() {
  PngCodec& codec = workspace.bitmap_file.png;
  if (codec.png == nullptr) return;
  png_structp png = codec.png;
  png_infop info = codec.info;
  if (codec.writing) {
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
  } else {
    png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
  }
  codec.png = nullptr;
  codec.info = nullptr;
  workspace.png_arena.used = 0;
  workspace.png_arena.refused = false;
}

bool png_step(void (*step)()) {
  if (setjmp(png_jmpbuf(workspace.bitmap_file.png.png)) != 0) return false;
  step();
  return true;
}

bool run_png_writer(void (*step)()) {
  const bool written = start_png_writer() && png_step(step);
  end_png_codec();
  return written;
}

const char* png_error_text() { return workspace.bitmap_file.png.error; }

png_structp png_codec() { return workspace.bitmap_file.png.png; }
png_infop png_codec_info() { return workspace.bitmap_file.png.info; }
