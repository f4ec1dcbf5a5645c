#include "bitmap/jpeg_reader.h"

#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

#include "bitmap/bitmap_file.h"
#include "cli/report.h"
#include "fit/fit_scale.h"
#include "workspace/workspace.h"

namespace {

// The decoder and its handlers. libjpeg-turbo's state is its own (it asks
// the heap for it); this record only holds it while one picture is read.
struct JpegDecoder {
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  jpeg_source_mgr source;
  std::jmp_buf on_error;
  std::int64_t read_position;  // the file offset of the next bytes to bring in
  bool cut_short;               // the file ended before the picture did
  bool live;
  char message[JMSG_LENGTH_MAX];
};

JpegDecoder decoder;

[[noreturn]] void on_error(j_common_ptr info) {
  (*info->err->format_message)(info, decoder.message);
  std::longjmp(decoder.on_error, 1);
}

void on_message(j_common_ptr, int) {}  // warnings stay off the console: only the tool's own lines reach it

void start_source(j_decompress_ptr) {}

// The next bytes of the file into the workspace's buffer; at its end a
// marker that ends the picture, and a note that the file was cut short.
boolean fill_source(j_decompress_ptr info) {
  static constexpr JOCTET end_of_image[2] = {0xFF, JPEG_EOI};
  std::uint8_t* buffer = workspace.picture_bytes;
  const std::int64_t got =
      platform_read_at(workspace.bitmap_file.file, decoder.read_position, buffer, sizeof workspace.picture_bytes);
  if (got <= 0) {
    decoder.cut_short = true;
    info->src->next_input_byte = end_of_image;
    info->src->bytes_in_buffer = sizeof end_of_image;
    return TRUE;
  }
  decoder.read_position += got;
  info->src->next_input_byte = buffer;
  info->src->bytes_in_buffer = static_cast<std::size_t>(got);
  return TRUE;
}

void skip_source(j_decompress_ptr info, long count) {
  jpeg_source_mgr* source = info->src;
  while (count > static_cast<long>(source->bytes_in_buffer)) {
    count -= static_cast<long>(source->bytes_in_buffer);
    (void)fill_source(info);
    if (decoder.cut_short) return;
  }
  source->next_input_byte += count;
  source->bytes_in_buffer -= static_cast<std::size_t>(count);
}

void end_source(j_decompress_ptr) {}

std::uint32_t load(const unsigned char* at, bool big_endian, int size) {
  std::uint32_t value = 0;
  for (int i = 0; i < size; ++i) value |= static_cast<std::uint32_t>(at[big_endian ? i : size - 1 - i]) << (8 * (size - 1 - i));
  return value;
}

int orientation_of(j_decompress_ptr info) {
  for (jpeg_saved_marker_ptr m = info->marker_list; m != nullptr; m = m->next) {
    if (m->marker == JPEG_APP0 + 1) {
      const int orientation = exif_orientation(m->data, m->data_length);
      if (orientation != 1) return orientation;
    }
  }
  return 1;
}

[[noreturn]] void refuse(const char* path, const char* why) {
  end_jpeg_codec();
  fail(ex_dataerr, "ERROR: %s is a damaged JPEG image (%s)\n", path, why);
}

}  // namespace

int exif_orientation(const unsigned char* bytes, unsigned long size) {
  static constexpr unsigned char exif[6] = {'E', 'x', 'i', 'f', 0, 0};
  if (size < 6 + 8 || std::memcmp(bytes, exif, sizeof exif) != 0) return 1;
  const unsigned char* tiff = bytes + 6;
  const unsigned long length = size - 6;
  bool big_endian;
  if (tiff[0] == 'M' && tiff[1] == 'M') big_endian = true;
  else if (tiff[0] == 'I' && tiff[1] == 'I') big_endian = false;
  else return 1;
  if (load(tiff + 2, big_endian, 2) != 42) return 1;
  const std::uint32_t ifd = load(tiff + 4, big_endian, 4);
  if (ifd > length || length - ifd < 2) return 1;
  const std::uint32_t entries = load(tiff + ifd, big_endian, 2);
  for (std::uint32_t i = 0; i < entries; ++i) {
    const unsigned long at = ifd + 2 + 12ul * i;
    if (at + 12 > length) return 1;
    if (load(tiff + at, big_endian, 2) != 0x0112) continue;
    // SHORT, one value, in the first two bytes of the value field.
    if (load(tiff + at + 2, big_endian, 2) != 3 || load(tiff + at + 4, big_endian, 4) != 1) return 1;
    const std::uint32_t orientation = load(tiff + at + 8, big_endian, 2);
    return orientation >= 1 && orientation <= 8 ? static_cast<int>(orientation) : 1;
  }
  return 1;
}

void end_jpeg_codec() {
  if (!decoder.live) return;
  jpeg_destroy_decompress(&decoder.info);
  decoder.live = false;
}

void read_picture_jpeg(const char* path) {
  end_jpeg_codec();
  jpeg_decompress_struct& info = decoder.info;
  info.err = jpeg_std_error(&decoder.errors);
  decoder.errors.error_exit = on_error;
  decoder.errors.emit_message = on_message;
  decoder.read_position = 0;
  decoder.cut_short = false;
  if (setjmp(decoder.on_error) != 0) refuse(path, decoder.message);
  jpeg_create_decompress(&info);
  decoder.live = true;
  decoder.source.init_source = start_source;
  decoder.source.fill_input_buffer = fill_source;
  decoder.source.skip_input_data = skip_source;
  decoder.source.resync_to_restart = jpeg_resync_to_restart;
  decoder.source.term_source = end_source;
  decoder.source.next_input_byte = nullptr;
  decoder.source.bytes_in_buffer = 0;
  info.src = &decoder.source;
  // A progressive picture's coefficients are held whole: enough for one of
  // 100 million pixels; beyond, libjpeg-turbo reports it out of memory.
  info.mem->max_memory_to_use = 400L << 20;
  jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
  (void)jpeg_read_header(&info, TRUE);
  if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
    end_jpeg_codec();
    fail(ex_dataerr, "ERROR: %s is a CMYK JPEG; save it as an RGB one\n", path);
  }
  const int orientation = orientation_of(&info);
  info.out_color_space = JCS_RGB;
  info.dct_method = JDCT_ISLOW;  // the exact inverse transform: the same pixels from every build of the library
  info.do_fancy_upsampling = TRUE;
  start_fit_picture(path, static_cast<int>(info.image_width), static_cast<int>(info.image_height), orientation);
  (void)jpeg_start_decompress(&info);
  if (info.output_width * 3 > sizeof workspace.fit_scale.row) refuse(path, "unexpected row size");
  JSAMPROW row = workspace.fit_scale.row;
  const auto width = static_cast<int>(info.output_width);
  while (info.output_scanline < info.output_height) {
    const auto y = static_cast<int>(info.output_scanline);
    if (jpeg_read_scanlines(&info, &row, 1) != 1 || decoder.cut_short) refuse(path, "the file ends too soon");
    add_fit_row(row, 3, y, 0, 1, width);
  }
  if (decoder.cut_short) refuse(path, "the file ends too soon");
  (void)jpeg_finish_decompress(&info);
  if (decoder.cut_short) refuse(path, "the file ends too soon");
  end_jpeg_codec();
}
