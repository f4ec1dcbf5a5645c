#include "bitmap/jpeg_reader.h"

#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>

#include "bitmap/bitmap_file.h"
#include "bitmap/picture_bounds.h"
#include "cli/report.h"
#include "fit/fit_scale.h"
#include "workspace/workspace.h"

namespace {

// Why libjpeg-turbo's work was stopped: each a refusal of its own.
enum JpegStop : int { stop_damaged = 1, stop_out_of_memory, stop_memory_bound, stop_scan_bound };

// The decoder and its handlers. libjpeg-turbo's state is its own (it asks
// the heap for it); this record only holds it while one picture is read.
struct JpegDecoder {
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  jpeg_source_mgr source;
  jpeg_progress_mgr progress;
  std::jmp_buf on_error;
  std::int64_t read_position;  // the file offset of the next bytes to bring in
  bool cut_short;               // the file ended before the picture did
  bool live;
  bool absorbing;               // the scans are being read into the coefficients
  std::uint64_t scan_work;      // coefficients the scans have gone over so far
  int scan;                     // the scan being read, and its rows of blocks counted
  JDIMENSION scan_rows;
  std::uint64_t scan_work_limit;
  bool exif_seen;               // the first Exif segment, the one kept
  int orientation;
  char message[JMSG_LENGTH_MAX];
  unsigned char exif[65533];    // that segment's payload: the largest a segment holds
};

JpegDecoder decoder;

[[noreturn]] void stop(JpegStop why) { std::longjmp(decoder.on_error, why); }

[[noreturn]] void on_error(j_common_ptr info) {
  (*info->err->format_message)(info, decoder.message);
  const int code = info->err->msg_code;
  stop(code == JERR_OUT_OF_MEMORY ? stop_out_of_memory : code == JERR_NO_BACKING_STORE ? stop_memory_bound : stop_damaged);
}

// Nothing of libjpeg-turbo reaches the console but the tool's own lines. Its
// warnings (corrupt or missing data, a bogus progression, a marker where none
// belongs) are damage, refused as its errors are; only an unknown JFIF
// revision, which says nothing of the pixels, is let pass.
void on_message(j_common_ptr info, int level) {
  if (level < 0 && info->err->msg_code != JWRN_JFIF_MAJOR) on_error(info);
}

// Called before each step of reading the scans (a row of blocks of a scan,
// or the markers before the next): the rows of blocks read since, times
// their blocks and the coefficients the scan covers, are counted, and the
// scans, together, may go over each coefficient only so many times.
void on_progress(j_common_ptr) {
  if (!decoder.absorbing) return;
  const j_decompress_ptr info = &decoder.info;
  const jpeg_component_info* first = info->cur_comp_info[0];
  if (info->input_scan_number != decoder.scan) decoder.scan = info->input_scan_number, decoder.scan_rows = 0;
  if (info->comps_in_scan < 1 || first == nullptr || info->input_iMCU_row < decoder.scan_rows) return;
  const std::uint64_t rows = info->input_iMCU_row - decoder.scan_rows;
  decoder.scan_rows = info->input_iMCU_row;
  const std::uint64_t blocks = info->comps_in_scan == 1
                                   ? std::uint64_t{first->width_in_blocks} * static_cast<std::uint64_t>(first->v_samp_factor)
                                   : std::uint64_t{info->MCUs_per_row} * static_cast<std::uint64_t>(info->blocks_in_MCU);
  decoder.scan_work += rows * blocks * static_cast<std::uint64_t>(info->Se - info->Ss + 1);
  if (decoder.scan_work > decoder.scan_work_limit) stop(stop_scan_bound);
}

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

unsigned char next_byte(j_decompress_ptr info) {
  jpeg_source_mgr* source = info->src;
  if (source->bytes_in_buffer == 0) (void)fill_source(info);
  --source->bytes_in_buffer;
  return *source->next_input_byte++;
}

// An APP1 segment: of them only the first Exif one is read (an XMP segment or
// any other is passed over), into the one buffer, for its orientation tag;
// nothing else of any marker is kept.
boolean read_app1(j_decompress_ptr info) {
  long length = next_byte(info) << 8;
  length = (length | next_byte(info)) - 2;
  if (length <= 0) return TRUE;
  if (!decoder.exif_seen) {
    const auto size = static_cast<unsigned long>(length);
    for (unsigned long i = 0; i < size && !decoder.cut_short; ++i) decoder.exif[i] = next_byte(info);
    static constexpr unsigned char exif[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (size >= sizeof exif && std::memcmp(decoder.exif, exif, sizeof exif) == 0) {
      decoder.exif_seen = true;
      decoder.orientation = exif_orientation(decoder.exif, size);
    }
    return TRUE;
  }
  skip_source(info, length);
  return TRUE;
}

std::uint32_t load(const unsigned char* at, bool big_endian, int size) {
  std::uint32_t value = 0;
  for (int i = 0; i < size; ++i) value |= static_cast<std::uint32_t>(at[big_endian ? i : size - 1 - i]) << (8 * (size - 1 - i));
  return value;
}

[[noreturn]] void refuse(const char* path, const char* why) {
  end_jpeg_codec();
  fail(ex_dataerr, "ERROR: %s is a damaged JPEG image (%s)\n", path, why);
}

// The refusal for what stopped libjpeg-turbo's work.
[[noreturn]] void refuse_stopped(const char* path, int why) {
  if (decoder.cut_short) refuse(path, "the file ends too soon");
  end_jpeg_codec();
  switch (why) {
    case stop_out_of_memory: fail(ex_dataerr, "ERROR: %s cannot be read: out of memory\n", path);
    case stop_memory_bound:
      fail(ex_dataerr, "ERROR: %s needs more memory to decode than the %llu MB a picture to fit may use: scale it down\n",
           path, static_cast<unsigned long long>(jpeg_coefficient_memory_limit >> 20));
    case stop_scan_bound:
      fail(ex_dataerr,
           "ERROR: %s is a JPEG whose scans go over its picture more than %d times (a photo's go over it 2 or 3 "
           "times): save it again\n",
           path, jpeg_scan_passes_limit);
    default: break;
  }
  fail(ex_dataerr, "ERROR: %s is a damaged JPEG image (%s)\n", path, decoder.message);
}

// Bytes of coefficients held whole: for a picture whose scans come one
// after another (progressive, or one component a scan), all of them; for
// one scan of all components, none. Also sets the scans' bound.
std::uint64_t coefficient_bytes(j_decompress_ptr info) {
  std::uint64_t blocks = 0;
  for (int c = 0; c < info->num_components; ++c) {
    const jpeg_component_info& component = info->comp_info[c];
    const auto round_up = [](std::uint64_t n, int factor) {
      const auto to = static_cast<std::uint64_t>(factor);
      return (n + to - 1) / to * to;
    };
    blocks += round_up(component.width_in_blocks, component.h_samp_factor) *
              round_up(component.height_in_blocks, component.v_samp_factor);
  }
  decoder.scan_work_limit = std::max(blocks * DCTSIZE2 * jpeg_scan_passes_limit, jpeg_scan_work_floor);
  const bool whole = info->progressive_mode || info->comps_in_scan < info->num_components;
  return whole ? blocks * DCTSIZE2 * sizeof(JCOEF) : 0;
}

// A CMYK or YCCK picture's rows, as libjpeg-turbo gives them (inverted, as
// Adobe's programs write them), to RGB as browsers show them: each of C, M
// and Y times K, in place.
void cmyk_to_rgb(std::uint8_t* row, int width) {
  for (int x = 0; x < width; ++x) {
    const std::uint8_t* cmyk = row + 4 * x;
    const unsigned k = cmyk[3];
    const std::uint8_t r = static_cast<std::uint8_t>(cmyk[0] * k / 255), g = static_cast<std::uint8_t>(cmyk[1] * k / 255),
                       b = static_cast<std::uint8_t>(cmyk[2] * k / 255);
    row[3 * x] = r, row[3 * x + 1] = g, row[3 * x + 2] = b;
  }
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
  decoder.absorbing = false;
  decoder.scan_work = 0;
  decoder.scan = 0;
  decoder.scan_rows = 0;
  decoder.scan_work_limit = 0;
  decoder.exif_seen = false;
  decoder.orientation = 1;
  decoder.message[0] = '\0';
  if (const int why = setjmp(decoder.on_error); why != 0) refuse_stopped(path, why);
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
  decoder.progress.progress_monitor = on_progress;
  info.progress = &decoder.progress;
  jpeg_set_marker_processor(&info, JPEG_APP0 + 1, read_app1);
  (void)jpeg_read_header(&info, TRUE);
  bound_picture_pixels(path, info.image_width, info.image_height);
  // The coefficients, when held whole, within their bound; the rest of
  // libjpeg-turbo's memory is its row buffers, a few MB at most.
  const std::uint64_t coefficients = coefficient_bytes(&info);
  if (coefficients > jpeg_coefficient_memory_limit) refuse_stopped(path, stop_memory_bound);
  info.mem->max_memory_to_use = static_cast<long>(jpeg_coefficient_memory_limit + (32ull << 20));
  const int orientation = decoder.orientation;
  const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
  info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  info.dct_method = JDCT_ISLOW;  // the exact inverse transform: the same pixels from every build of the library
  info.do_fancy_upsampling = TRUE;
  // Decoded at the scale the fit needs (libjpeg-turbo's reduced inverse
  // transforms): rows of 1 / reduced_by of the picture's width.
  const auto stored_width = static_cast<int>(info.image_width), stored_height = static_cast<int>(info.image_height);
  const int reduced_by = fit_reduction(stored_width, stored_height, orientation);
  info.scale_num = 1;
  info.scale_denom = static_cast<unsigned int>(reduced_by);
  start_fit_picture(path, stored_width, stored_height, orientation, reduced_by);
  decoder.absorbing = true;
  (void)jpeg_start_decompress(&info);
  decoder.absorbing = false;
  if (info.output_width * 4 > sizeof workspace.fit_scale.row) refuse(path, "unexpected row size");
  JSAMPROW row = workspace.fit_scale.row;
  // Only the columns of the box (and an iMCU's more each side, so that the
  // upsampling at its edges sees what a whole row's would) are decoded.
  int first_column = 0, end_column = 0;
  fit_columns_taken(first_column, end_column);
  const int margin = info.max_h_samp_factor * info.min_DCT_scaled_size;
  JDIMENSION left = static_cast<JDIMENSION>(std::max(0, first_column - margin));
  JDIMENSION across = static_cast<JDIMENSION>(std::min(static_cast<int>(info.output_width), end_column + margin)) - left;
  if (across < info.output_width) jpeg_crop_scanline(&info, &left, &across);
  const auto width = static_cast<int>(info.output_width);
  const auto first_x = static_cast<int>(left);
  // The rows the fit takes are decoded; the others are only skipped
  // (libjpeg-turbo reads their data, checking it, but makes no pixels). The
  // last row is read all the same: a skip to the end would read no more.
  int first = 0, end = 0;
  fit_rows_taken(first, end);
  const auto skip_to = [&](int y) {
    if (y <= static_cast<int>(info.output_scanline)) return;
    const auto count = static_cast<JDIMENSION>(y) - info.output_scanline;
    if (jpeg_skip_scanlines(&info, count) != count || decoder.cut_short) refuse(path, "the file ends too soon");
  };
  const int last = static_cast<int>(info.output_height) - 1;
  skip_to(std::min(first, last));
  while (info.output_scanline < info.output_height) {
    const auto y = static_cast<int>(info.output_scanline);
    if (jpeg_read_scanlines(&info, &row, 1) != 1 || decoder.cut_short) refuse(path, "the file ends too soon");
    if (cmyk) cmyk_to_rgb(row, width);
    add_fit_row(row, 3, y, first_x, 1, width);
    if (y + 1 >= end) skip_to(last);
  }
  if (decoder.cut_short) refuse(path, "the file ends too soon");
  (void)jpeg_finish_decompress(&info);
  if (decoder.cut_short) refuse(path, "the file ends too soon");
  end_jpeg_codec();
}
