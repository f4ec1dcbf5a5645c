#include "rom/foreign_file.h"

#include <cstring>
#include <initializer_list>

namespace {

// A beginning: its bytes (length of them) at offset at.
struct Signature {
  const char* bytes;
  std::size_t length;
  std::size_t at;
  const char* kind;
};

#define TVN_SIGNATURE(text, at, kind) {text, sizeof text - 1, at, kind}

// Each long enough that no ROM image begins so by chance. A BMP's two-letter
// mark is backed by the size of its second header (bmp_header_sizes).
constexpr Signature signatures[] = {
    TVN_SIGNATURE("\x89PNG\r\n\x1A\n", 0, "a PNG picture"),
    TVN_SIGNATURE("\xFF\xD8\xFF", 0, "a JPEG picture"),
    TVN_SIGNATURE("GIF87a", 0, "a GIF picture"),
    TVN_SIGNATURE("GIF89a", 0, "a GIF picture"),
    TVN_SIGNATURE("WEBP", 8, "a WebP picture"),  // after "RIFF" and a length (riff_mark)
    TVN_SIGNATURE("II*\0", 0, "a TIFF picture"),
    TVN_SIGNATURE("MM\0*", 0, "a TIFF picture"),
    TVN_SIGNATURE("ftypavif", 4, "an AVIF picture"),
    TVN_SIGNATURE("ftypheic", 4, "a HEIF picture"),
    TVN_SIGNATURE("ftypheix", 4, "a HEIF picture"),
    TVN_SIGNATURE("ftypmif1", 4, "a HEIF picture"),
    TVN_SIGNATURE("PK\x03\x04", 0, "a ZIP archive"),
    TVN_SIGNATURE("PK\x05\x06", 0, "a ZIP archive"),
    TVN_SIGNATURE("7z\xBC\xAF\x27\x1C", 0, "a 7z archive"),
    TVN_SIGNATURE("Rar!\x1A\x07", 0, "a RAR archive"),
    TVN_SIGNATURE("\x1F\x8B\x08", 0, "a gzip archive"),
    TVN_SIGNATURE("\xFD" "7zXZ\0", 0, "an xz archive"),
    TVN_SIGNATURE("PATCH", 0, "an IPS patch"),
    TVN_SIGNATURE("BPS1", 0, "a BPS patch"),
    TVN_SIGNATURE("UPS1", 0, "a UPS patch"),
    TVN_SIGNATURE("%PDF-", 0, "a PDF document"),
};

#undef TVN_SIGNATURE

bool begins_with(const std::uint8_t* head, std::size_t length, const Signature& s) {
  return s.at + s.length <= length && std::memcmp(head + s.at, s.bytes, s.length) == 0;
}

bool riff_mark(const std::uint8_t* head, std::size_t length) {
  return length >= 4 && std::memcmp(head, "RIFF", 4) == 0;
}

// "BM", then at byte 14 the size of one of the BMP's second headers.
bool bmp_mark(const std::uint8_t* head, std::size_t length) {
  if (length < 18 || head[0] != 'B' || head[1] != 'M') return false;
  std::uint32_t size = 0;
  for (int i = 3; i >= 0; --i) size = size << 8 | head[14 + i];
  for (const std::uint32_t known : {12u, 16u, 40u, 52u, 56u, 64u, 108u, 124u}) {
    if (size == known) return true;
  }
  return false;
}

}  // namespace

const char* foreign_file_kind(const std::uint8_t* head, std::size_t length) {
  if (bmp_mark(head, length)) return "a BMP picture";
  if (length >= 4 && head[0] == 'B' && head[1] == 'Z' && head[2] == 'h' && head[3] >= '1' && head[3] <= '9') {
    return "a bzip2 archive";
  }
  for (const Signature& s : signatures) {
    if (s.at == 8 && !riff_mark(head, length)) continue;
    if (begins_with(head, length, s)) return s.kind;
  }
  return nullptr;
}
