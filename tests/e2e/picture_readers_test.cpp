// The picture readers of "/fit" (PNG, JPEG, BMP) against hostile, damaged and
// unusual files: each file made by a few lines of Python (PIL, zlib) in the
// test's folder, then fitted, its line, status and portrait checked.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "portrait_rom.h"
#include "tool_test.h"

namespace {

namespace fs = std::filesystem;
using romkit::Bytes;

// Helpers every script has: png() from rows and chunks, the JPEG segments of
// a file, a small busy JPEG, a progressive JPEG written by hand whose scans
// refine its coefficients `refines` times, a BMP from its header fields.
const char* const prelude = R"(import io, struct, sys, zlib
from PIL import Image
f = sys.argv[1]
def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
def png(w, h, depth, ctype, rows, chunks=(), idat=None):
  ihdr = struct.pack('>IIBBBBB', w, h, depth, ctype, 0, 0, 0)
  if idat is None: idat = zlib.compress(b''.join(b'\0' + bytes(r) for r in rows))
  return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr) + b''.join(chunk(t, d) for t, d in chunks) +
          chunk(b'IDAT', idat) + chunk(b'IEND', b''))
def segments(b):
  out, i = [], 2
  while i < len(b):
    m = b[i + 1]
    if m == 0xD9: out.append(b[i:i + 2]); break
    j = i + 2 + struct.unpack('>H', b[i + 2:i + 4])[0]
    if m == 0xDA:
      while not (b[j] == 0xFF and b[j + 1] != 0 and not 0xD0 <= b[j + 1] <= 0xD7): j += 1
    out.append(b[i:j]); i = j
  return out
def join(segs): return b'\xff\xd8' + b''.join(segs)
def jpeg(im, **options):
  b = io.BytesIO(); im.save(b, 'JPEG', **options); return b.getvalue()
def busy(w, h):
  im = Image.new('RGB', (w, h))
  im.putdata([((x * 37) % 256, (y * 53) % 256, (x * y) % 256) for y in range(h) for x in range(w)])
  return im
def seg(m, d): return bytes([0xFF, m]) + struct.pack('>H', len(d) + 2) + d
def padding(n): return b''.join(seg(0xEF, bytes(65533)) for i in range(n))
def passes_jpeg(refines, side=128):
  bits = bytes(side * side // 512)  # each block a 0 bit: its DC, or its end
  out = b'\xff\xd8' + seg(0xDB, bytes([0]) + bytes([1] * 64))
  out += seg(0xC2, bytes([8]) + struct.pack('>HH', side, side) + bytes([1, 1, 0x11, 0]))
  out += seg(0xC4, bytes([0x00, 1] + [0] * 15 + [0]))  # DC: one code, category 0
  out += seg(0xC4, bytes([0x10, 1] + [0] * 15 + [0]))  # AC: one code, the end of the block
  out += seg(0xDA, bytes([1, 1, 0x00, 0, 0, 0x00])) + bits
  out += seg(0xDA, bytes([1, 1, 0x00, 1, 63, refines])) + bits
  for a in range(refines, 0, -1): out += seg(0xDA, bytes([1, 1, 0x00, 1, 63, (a << 4) | (a - 1)])) + bits
  return out + b'\xff\xd9'
def bmp(w, h, bits, pixels, table=b'', used=0):
  offset = 54 + len(table)
  return (b'BM' + struct.pack('<IHHI', offset + len(pixels), 0, 0, offset) +
          struct.pack('<IiiHHIIiiII', 40, w, h, 1, bits, 0, len(pixels), 2835, 2835, used, 0) + table + pixels)
)";

class Readers : public ToolTest {
 protected:
  void SetUp() override {
    python = harness::python_with_pil();
    if (python.empty()) GTEST_SKIP() << "needs Python's PIL (Debian's python3-pil)";
  }
  // Runs script (after the prelude) to write the file name.
  void make(const std::string& name, const std::string& script) {
    const auto made = harness::run_program(python, {"-c", std::string(prelude) + script, name}, dir.path());
    ASSERT_EQ(made.status, 0) << name << ": " << made.err;
  }
  Bytes portrait(const std::string& slot) { return romkit::read_file(dir / "portraits" / (slot + ".bmp")); }
  std::string python;
};

// A portrait file's entry colour at x, y (top row first).
std::array<int, 3> rgb_at(const Bytes& file, int x, int y) {
  const std::size_t entry = file[182 + static_cast<std::size_t>((55 - y) * 48 + x)];
  const std::size_t at = 54 + 4 * entry;
  return {file[at + 2], file[at + 1], file[at]};
}
int index_at(const Bytes& file, int x, int y) { return file[182 + static_cast<std::size_t>((55 - y) * 48 + x)]; }

struct Refused {
  std::string what, name, script, out;  // out: the line's start
};

// Bombs: small files that say they are huge, or whose scans repeat, cost
// little and are refused, naming the bound. Each took 18 s or more before
// the bounds; 5 s is far above what a refusal takes on a loaded machine.
TEST_F(Readers, HostilePicturesAreRefusedCheaply) {
  const std::string past = " pixels a byte of its file, 16 million at least and 120 million at most: scale it down\n";
  const std::vector<Refused> cases = {
      {"a baseline JPEG declaring 65500 x 65500, no scan data", "huge.jpg",
       "s = segments(jpeg(Image.new('RGB', (16, 16))))\n"
       "s = [x if x[1] != 0xC0 else x[:5] + struct.pack('>HH', 65500, 65500) + x[9:] for x in s]\n"
       "open(f, 'wb').write(join([x if x[1] != 0xDA else x[:4 + x[3]] for x in s]))\n",
       "ERROR: huge.jpg is 65500 x 65500 pixels in "},
      {"a PNG of 65535 x 65535 zero rows", "zero.png",
       "c = zlib.compressobj(9); row = bytes(1 + 8192)\n"
       "idat = b''.join(c.compress(row) for y in range(65535)) + c.flush()\n"
       "open(f, 'wb').write(png(65535, 65535, 1, 0, [], idat=idat))\n",
       "ERROR: zero.png is 65535 x 65535 pixels in "},
      {"a BMP declaring 60000 x 60000 in its header alone", "huge.bmp",
       "open(f, 'wb').write(bmp(60000, 60000, 24, b''))\n", "ERROR: huge.bmp is 60000 x 60000 pixels in 54 bytes; "},
      {"a progressive JPEG, one scan repeated 2000 times", "repeated.jpg",
       "s = segments(jpeg(Image.new('RGB', (2000, 1500), (120, 80, 40)), progressive=True))\n"
       "last = max(i for i, x in enumerate(s) if x[1] == 0xDA)\n"
       "open(f, 'wb').write(join(s[:last] + [s[last]] * 2000 + s[last:]))\n",
       "ERROR: repeated.jpg is a damaged JPEG image (Inconsistent progression sequence"},
      {"a progressive JPEG whose scans refine each coefficient 13 times", "passes.jpg",
       "open(f, 'wb').write(passes_jpeg(13))\n",
       "ERROR: passes.jpg is a JPEG whose scans go over its picture more than 8 times (a photo's go over it 2 or 3 "
       "times): save it again\n"},
      {"a progressive JPEG of 30 million pixels, its coefficients past 160 MB", "memory.jpg",
       "j = jpeg(Image.new('RGB', (6000, 5000), (90, 90, 90)), progressive=True, subsampling=0)\n"
       "open(f, 'wb').write(j[:2] + padding(16) + j[2:])\n",
       "ERROR: memory.jpg needs more memory to decode than the 160 MB a picture to fit may use: scale it down\n"},
  };
  for (const auto& c : cases) {
    make(c.name, c.script);
    const auto start = std::chrono::steady_clock::now();
    const auto result = run({"/fit", c.name, "01"});
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(result.out.substr(0, c.out.size()), c.out) << c.what;
    if (c.out.find(" pixels in ") != std::string::npos) {
      EXPECT_EQ(result.out.substr(result.out.size() - past.size() - 2), "32" + past) << c.what;
    }
    EXPECT_EQ(result.status, 65) << c.what;
    EXPECT_LT(seconds, 5.0) << c.what;
  }
  EXPECT_FALSE(fs::exists(dir / "portraits" / "01.bmp"));
}

// Within the bounds: a drawing of 4000 x 3000 in a small file, one past
// the floor in a file large enough for it, and a JPEG whose scans go over
// each coefficient as often as they may, are fitted.
TEST_F(Readers, PicturesWithinTheBoundsAreFitted) {
  make("flat.png", "open(f, 'wb').write(png(4000, 3000, 8, 0, [bytes(4000)] * 3000))\n");  // 12 KB
  make("padded.jpg",
       "j = jpeg(Image.new('RGB', (5000, 1000), (90, 90, 90)))\nopen(f, 'wb').write(j[:2] + padding(3) + j[2:])\n");
  make("passes.jpg", "open(f, 'wb').write(passes_jpeg(7))\n");  // its scans go over it 8 times
  for (const char* name : {"flat.png", "padded.jpg", "passes.jpg"}) {
    const auto result = run({"/fit", name, "01"});
    EXPECT_EQ(result.status, 0) << name << ": " << result.out;
  }
}

// A box's JPEG decodes only the rows and columns of the box: its portrait is
// the one every pixel gives, the same as from a lossless copy of the whole
// picture decoded (PIL decodes with the same library and settings).
TEST_F(Readers, ABoxOfAJpegIsFittedAsTheWholePictureGivesIt) {
  make("busy.jpg", "open(f, 'wb').write(jpeg(busy(300, 260), quality=85))\n");
  make("busy.png", "Image.open(io.BytesIO(jpeg(busy(300, 260), quality=85))).save(f, 'PNG')\n");
  for (const char* box : {"0,0,48,56", "37,21,96,112", "252,204,48,56", "13,50,120,140", "0,0,222,260", "90,0,210,245"}) {
    ASSERT_EQ(run({"/fit", "/crop", box, "busy.png", "01"}).status, 0) << box;
    const Bytes whole = portrait("01");
    ASSERT_EQ(run({"/fit", "/crop", box, "busy.jpg", "01"}).status, 0) << box;
    EXPECT_EQ(portrait("01"), whole) << box;
  }
}

// Out of memory is said as such: a progressive JPEG whose coefficients
// (72 MB) the system will not give. The limit is the least (in steps of
// 16 MB) under which the tool fits a small JPEG: whatever the tool's own
// size, the coefficients do not fit beside it.
TEST_F(Readers, OutOfMemoryIsSaidAsSuch) {
  SKIP_FOR_WINDOWS_TOOL("a memory limit set by the shell");
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory does not start within the limit";
#endif
  make("small.jpg", "open(f, 'wb').write(jpeg(busy(64, 64)))\n");
  make("progressive.jpg",
       "j = jpeg(Image.new('RGB', (4000, 3000), (120, 80, 40)), progressive=True, subsampling=0)\n"
       "open(f, 'wb').write(j[:2] + padding(6) + j[2:])\n");
  harness::RunOptions limited;
  int kilobytes = 16384;
  for (; kilobytes < (1 << 21); kilobytes += 16384) {
    limited.shell = "ulimit -v " + std::to_string(kilobytes) + "; exec \"$@\"";
    if (harness::run_tool({"/fit", "small.jpg", "02"}, dir.path(), limited).status == 0) break;
  }
  const auto result = run({"/fit", "progressive.jpg", "01"}, limited);
  EXPECT_EQ(result.out, "ERROR: progressive.jpg cannot be read: out of memory\n") << kilobytes << " KB";
  EXPECT_EQ(result.status, 65);
  EXPECT_EQ(run({"/fit", "progressive.jpg", "01"}).status, 0) << "without the limit";
}

// Damage that libjpeg-turbo warns about, and that libpng calls damage
// (benign errors too), is refused; so is a palette index past PLTE.
TEST_F(Readers, DamagedPicturesAreRefused) {
  const std::string base = "j = jpeg(busy(64, 64), quality=90); s = segments(j)\n"
                           "k = next(i for i, x in enumerate(s) if x[1] == 0xDA); scan = s[k]; head = 4 + scan[3]\n";
  const std::string palette = "pl = [(b'PLTE', bytes([200, 0, 0, 0, 200, 0, 0, 0, 200, 90, 90, 90]))]\n";
  const std::string jpeg_damaged = " is a damaged JPEG image (";
  const std::string png_damaged = " is a damaged PNG image (";
  const std::vector<Refused> cases = {
      {"a JPEG cut at 30 %, an end marker appended", "cut.jpg",
       base + "open(f, 'wb').write(j[:len(j) * 3 // 10] + b'\\xff\\xd9')\n",
       "ERROR: cut.jpg" + jpeg_damaged + "Corrupt JPEG data: premature end of data segment)\n"},
      {"a JPEG with no scan data", "empty.jpg", base + "open(f, 'wb').write(join(s[:k] + [scan[:head], b'\\xff\\xd9']))\n",
       "ERROR: empty.jpg" + jpeg_damaged + "Corrupt JPEG data: premature end of data segment)\n"},
      {"a JPEG with a restart marker mid-scan", "restart.jpg",
       base + "m = head + (len(scan) - head) // 2\nwhile scan[m - 1] == 0xFF: m += 1\n"
              "open(f, 'wb').write(join(s[:k] + [scan[:m] + b'\\xff\\xd0' + scan[m:]] + s[k + 1:]))\n",
       "ERROR: restart.jpg" + jpeg_damaged},
      {"a JPEG whose Huffman data is labelled arithmetic", "arithmetic.jpg",
       base + "a = bytearray(j); a[a.find(b'\\xff\\xc0') + 1] = 0xC9; open(f, 'wb').write(a)\n",
       "ERROR: arithmetic.jpg" + jpeg_damaged},
      {"a JPEG with bytes before its end marker", "extra.jpg", base + "open(f, 'wb').write(j[:-2] + b'\\1\\2\\3' + j[-2:])\n",
       "ERROR: extra.jpg" + jpeg_damaged + "Corrupt JPEG data: 3 extraneous bytes before marker 0xd9)\n"},
      {"a progressive JPEG with a bogus progression", "bogus.jpg",
       "s = segments(jpeg(busy(64, 64), progressive=True))\nlast = max(i for i, x in enumerate(s) if x[1] == 0xDA)\n"
       "open(f, 'wb').write(join(s[:last] + [s[last]] * 2 + s[last:]))\n",
       "ERROR: bogus.jpg" + jpeg_damaged + "Inconsistent progression sequence"},
      {"a PNG with too much image data", "much.png", "open(f, 'wb').write(png(60, 70, 8, 2, [[100] * 180] * 80))\n",
       "ERROR: much.png" + png_damaged + "IDAT: Too much image data)\n"},
      {"a PNG whose tRNS is longer than its palette", "trns.png",
       palette + "open(f, 'wb').write(png(60, 70, 8, 3, [[x % 4 for x in range(60)]] * 70, pl + [(b'tRNS', bytes(6))]))\n",
       "ERROR: trns.png" + png_damaged + "tRNS: invalid)\n"},
      {"a PNG with a palette index equal to its palette's length", "index4.png",
       palette + "open(f, 'wb').write(png(60, 70, 8, 3, [[x % 5 for x in range(60)]] * 70, pl))\n",
       "ERROR: index4.png" + png_damaged + "a pixel uses palette index 4, and its palette has 4 entries)\n"},
      {"an interlaced 2-bit PNG with a palette index past its palette", "index3.png",
       "pl = [(b'PLTE', bytes([200, 0, 0, 0, 200, 0]))]\n"
       "im = Image.new('P', (30, 35)); im.putpalette([200, 0, 0, 0, 200, 0, 0, 0, 200, 9, 9, 9]); im.putpixel((29, 34), 3)\n"
       "b = io.BytesIO(); im.save(b, 'PNG', bits=2, optimize=False); d = b.getvalue()\n"
       "at = d.find(b'PLTE') - 4; n = struct.unpack('>I', d[at:at + 4])[0]\n"
       "open(f, 'wb').write(d[:at] + chunk(b'PLTE', bytes([200, 0, 0, 0, 200, 0])) + d[at + 12 + n:])\n",
       "ERROR: index3.png" + png_damaged + "a pixel uses palette index 3, and its palette has 2 entries)\n"},
      {"a PNG cut short", "cut.png",
       "d = png(60, 70, 8, 2, [[x % 256 for x in range(180)]] * 70); open(f, 'wb').write(d[:len(d) // 2])\n",
       "ERROR: cut.png" + png_damaged},
  };
  for (const auto& c : cases) {
    make(c.name, c.script);
    const auto result = run({"/fit", c.name, "01"});
    EXPECT_EQ(result.out.substr(0, c.out.size()), c.out) << c.what << ": " << result.out;
    EXPECT_EQ(result.status, 65) << c.what;
    if (c.name.ends_with(".jpg")) {  // a box at the top: the rows below it only skipped, and checked all the same
      const auto cropped = run({"/fit", "/crop", "0,0,12,14", c.name, "01"});
      EXPECT_EQ(cropped.out.substr(0, c.out.size()), c.out) << c.what << ", cropped: " << cropped.out;
      EXPECT_EQ(cropped.status, 65) << c.what << ", cropped";
    }
  }
  EXPECT_FALSE(fs::exists(dir / "portraits" / "01.bmp"));
}

// What each reader must get right, each row a file whose portrait shows
// whether it did: the colour of the portrait's top left and bottom right
// cells (nearest of the colours named), or the line it is refused with.
TEST_F(Readers, EachReaderReadsWhatItTakes) {
  struct Case {
    std::string what, name, script;
    std::string start;                     // the line's start
    std::array<int, 3> top_left, bottom_right;  // a cell's colour; {-1, ...}: see-through
  };
  const std::array<int, 3> clear = {-1, -1, -1};
  const std::string xmp = "x = seg(0xE1, b'http://ns.adobe.com/xap/1.0/\\0' + b'<x:xmpmeta/>' * 40)\n";
  const std::string exif6 =
      "e = seg(0xE1, b'Exif\\0\\0MM\\0\\x2a\\0\\0\\0\\x08\\0\\x01\\x01\\x12\\0\\x03\\0\\0\\0\\x01\\0\\x06\\0\\0\\0\\0\\0\\0')\n";
  // Stored 112 x 96, its left half red, its right half blue: upright
  // (orientation 6, a phone held upright) the red half is on top.
  const std::string sideways = "im = Image.new('RGB', (112, 96), (0, 0, 220)); im.paste((220, 0, 0), (0, 0, 56, 96))\n"
                               "j = jpeg(im, quality=95)\n";
  const std::vector<Case> cases = {
      {"a grey PNG with alpha, its right half see-through", "grey_alpha.png",
       "open(f, 'wb').write(png(96, 112, 8, 4, [[200, 255] * 48 + [30, 0] * 48] * 112))\n",
       "Fitted grey_alpha.png (96 x 112 pixels, crop 0,0,96,112)", {200, 200, 200}, clear},
      {"a 16-bit grey PNG with alpha", "grey_alpha16.png",
       "open(f, 'wb').write(png(96, 112, 16, 4, [[200, 0, 255, 255] * 48 + [30, 0, 0, 0] * 48] * 112))\n",
       "Fitted grey_alpha16.png (96 x 112 pixels, crop 0,0,96,112)", {200, 200, 200}, clear},
      {"a phone photo, its Exif orientation 6", "phone.jpg",
       sideways + exif6 + "open(f, 'wb').write(j[:2] + e + j[2:])\n",
       "Fitted phone.jpg (96 x 112 pixels, turned upright, crop 0,0,96,112)", {216, 0, 0}, {0, 0, 216}},
      {"a phone photo, an XMP segment before its Exif one", "xmp.jpg",
       sideways + exif6 + xmp + "open(f, 'wb').write(j[:2] + x + e + j[2:])\n",
       "Fitted xmp.jpg (96 x 112 pixels, turned upright, crop 0,0,96,112)", {216, 0, 0}, {0, 0, 216}},
      {"a CMYK JPEG (Adobe's, inverted), as browsers show it", "cmyk.jpg",
       "im = Image.new('CMYK', (96, 112), (0, 200, 200, 40)); im.paste((0, 0, 0, 128), (48, 56, 96, 112))\n"
       "open(f, 'wb').write(jpeg(im, quality=100))\n",
       "Fitted cmyk.jpg (96 x 112 pixels, crop 0,0,96,112)", {208, 40, 40}, {120, 120, 120}},
      {"an 8-bit BMP, a pixel equal to its table's length", "beyond.bmp",
       "p = bytearray(48 * 56); p[100] = 2\n"
       "open(f, 'wb').write(bmp(48, 56, 8, bytes(p), bytes([0, 0, 200, 0, 200, 0, 0, 0]), used=2))\n",
       "ERROR: beyond.bmp has pixels beyond its colour table\n", clear, clear},
      {"a 24-bit BMP 54 pixels wide: each row padded to 164 bytes", "padded.bmp",
       "row = bytes([220, 0, 0]) * 27 + bytes([0, 0, 220]) * 27 + bytes(2)\n"
       "open(f, 'wb').write(bmp(54, 63, 24, row * 63))\n",
       "Fitted padded.bmp (54 x 63 pixels, crop 0,0,54,63)", {0, 0, 216}, {216, 0, 0}},
  };
  for (const auto& c : cases) {
    make(c.name, c.script);
    (void)std::filesystem::remove(dir / "portraits" / "01.bmp");
    const auto result = run({"/fit", "/middle", c.name, "01"});  // the whole picture: no framing
    ASSERT_EQ(result.out.substr(0, c.start.size()), c.start) << c.what << ": " << result.out;
    if (c.start.rfind("ERROR", 0) == 0) {
      EXPECT_EQ(result.status, 65) << c.what;
      continue;
    }
    EXPECT_EQ(result.status, 0) << c.what;
    const Bytes file = portrait("01");
    const int corners[2][2] = {{2, 2}, {45, 53}};
    for (int k = 0; k < 2; ++k) {
      const auto& expected = k == 0 ? c.top_left : c.bottom_right;
      const int x = corners[k][0], y = corners[k][1];
      if (expected == clear) {
        EXPECT_EQ(index_at(file, x, y), 0) << c.what << ": cell " << x << "," << y << " see-through";
        continue;
      }
      const auto got = rgb_at(file, x, y);
      for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(got[static_cast<std::size_t>(i)], expected[static_cast<std::size_t>(i)], 12)
            << c.what << ": cell " << x << "," << y << ", channel " << i;
      }
    }
  }
}

}  // namespace
