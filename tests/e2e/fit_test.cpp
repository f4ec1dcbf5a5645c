// "/fit": pictures of any size made into portrait files, checked through the
// files it writes (the portrait bitmap's own layout: a 32-entry table at 54,
// pixels bottom-up at 182), its line and its refusals.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "portrait_rom.h"
#include "tool_test.h"

namespace {

namespace fs = std::filesystem;
using romkit::Bytes;

struct Rgba {
  std::uint8_t r, g, b, a;
};
using Paint = std::function<Rgba(int x, int y)>;

void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A 32-bit top-down BMP with an alpha mask (a version 4 header), as a
// browser's canvas hands its pixels over.
Bytes rgba_bitmap(int width, int height, const Paint& paint) {
  const std::size_t header = 14 + 108;
  Bytes b(header + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
  b[0] = 'B', b[1] = 'M';
  put32(b, 2, static_cast<std::uint32_t>(b.size()));
  put32(b, 10, static_cast<std::uint32_t>(header));
  put32(b, 14, 108);
  put32(b, 18, static_cast<std::uint32_t>(width));
  put32(b, 22, static_cast<std::uint32_t>(-height));
  b[26] = 1, b[28] = 32;
  put32(b, 30, 3);  // bit fields
  put32(b, 54, 0x00FF0000), put32(b, 58, 0x0000FF00), put32(b, 62, 0x000000FF), put32(b, 66, 0xFF000000);
  std::size_t at = header;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Rgba c = paint(x, y);
      b[at++] = c.b, b[at++] = c.g, b[at++] = c.r, b[at++] = c.a;
    }
  }
  return b;
}

// A portrait file's entry index at x, y (top row first) and its entry's colour.
int index_at(const Bytes& file, int x, int y) { return file[182 + static_cast<std::size_t>((55 - y) * 48 + x)]; }
std::array<int, 3> entry_rgb(const Bytes& file, int entry) {
  const std::size_t at = 54 + 4 * static_cast<std::size_t>(entry);
  return {file[at + 2], file[at + 1], file[at]};
}

std::uint64_t fnv1a(const Bytes& bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (const std::uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

// A busy opaque picture: more than 31 game colours whatever the scale.
Rgba busy(int x, int y) {
  return {static_cast<std::uint8_t>(x * 255 / 399), static_cast<std::uint8_t>(y * 255 / 299),
          static_cast<std::uint8_t>((x * 7 + y * 13) % 256), 255};
}

// A photo with a face that Debian ships (python-matplotlib-data).
constexpr const char* grace_hopper = "/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg";

class Fit : public ToolTest {
 protected:
  void picture(const std::string& name, const Bytes& bytes) { romkit::write_file(dir / name, bytes); }
  Bytes portrait(const std::string& slot, const char* extension = "bmp") {
    return romkit::read_file(dir / "portraits" / (slot + "." + extension));
  }
  std::string out_name(const std::string& slot, const char* extension = "bmp") {
    return portrait_rom::portrait_name(std::stoi(slot, nullptr, 16), extension);
  }
};

// Framing on the face, with Debian-shipped photos (python-matplotlib-data's
// portrait of Grace Hopper). The fitted record's fields, split at tabs.
std::vector<std::string> fitted_fields(const std::string& out) {
  std::vector<std::string> fields;
  const std::size_t at = out.find("fitted\t");
  if (at == std::string::npos) return fields;
  const std::string line = out.substr(at, out.find('\n', at) - at);
  for (std::size_t from = 0;;) {
    const std::size_t tab = line.find('\t', from);
    fields.push_back(line.substr(from, tab - from));
    if (tab == std::string::npos) return fields;
    from = tab + 1;
  }
}

class FitFace : public Fit {
 protected:
  void SetUp() override {
    Fit::SetUp();
    if (!fs::exists(grace_hopper)) {
      if (std::getenv("CI") != nullptr) FAIL() << grace_hopper << " is missing: install python-matplotlib-data";
      GTEST_SKIP() << grace_hopper << " is missing: install python-matplotlib-data";
    }
    picture("grace.jpg", romkit::read_file(grace_hopper));
  }
};

// The face about half the portrait's width, centred across, the eyes (about
// 0.38 of the detector's box down) a little above the middle.
TEST_F(FitFace, APhotoIsFramedOnItsFace) {
  const auto result = run({"/fit", "/lines", "grace.jpg", "0D"});
  ASSERT_EQ(result.status, 0) << result.out;
  const auto f = fitted_fields(result.out);
  ASSERT_GE(f.size(), 18u) << result.out;
  EXPECT_EQ(f[12], "face");
  EXPECT_EQ(f[13], "1");
  const double x = std::stod(f[4]), y = std::stod(f[5]), w = std::stod(f[6]), h = std::stod(f[7]);
  const double fx = std::stod(f[14]), fy = std::stod(f[15]), fw = std::stod(f[16]), fh = std::stod(f[17]);
  const double columns = fw * 48 / w, centre = (fx + fw / 2 - x) * 48 / w, eyes = (fy + 0.38 * fh - y) * 56 / h;
  EXPECT_GE(columns, 24);
  EXPECT_LE(columns, 28);
  EXPECT_NEAR(centre, 24, 1);
  EXPECT_GT(eyes, 22);
  EXPECT_LT(eyes, 28);
  // The same box on every build (the release, Windows under Wine).
  EXPECT_NE(result.out.find("\tFitted grace.jpg (512 x 600 pixels, the face found at 154,130,210,210, crop "
                            "64,6,388,452) into "),
            std::string::npos)
      << result.out;
}

// Of two faces the larger; the line says how many. A face near the edge
// keeps the box inside the picture, off its centre.
TEST_F(FitFace, TheLargestOfSeveralFaces) {
  const std::string convert = harness::imagemagick_convert();
  REQUIRE_TOOL(convert, "ImageMagick (Debian's imagemagick)");
  const auto made = harness::run_program(convert, {"grace.jpg", "-crop", "260x360+129+50", "+repage", "(", "+clone",
                                                   "-resize", "70%", ")", "-background", "#808080", "-gravity",
                                                   "south", "+append", "two.png"},
                                         dir.path());
  ASSERT_EQ(made.status, 0) << made.out;
  const auto result = run({"/fit", "two.png", "0E"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out.rfind("Fitted two.png (442 x 360 pixels, the largest of 2 faces found at 54,94,181,180, crop "
                             "0,1,308,359) into " + out_name("0E") + ": ", 0),
            0u)
      << result.out;
}

// /crop and /middle are taken as they are: no face looked for.
TEST_F(FitFace, ACropOrTheMiddleBoxWins) {
  const auto cropped = run({"/fit", "/lines", "/crop", "0,0,240,280", "grace.jpg", "0D"});
  const auto middle = run({"/fit", "/lines", "/middle", "grace.jpg", "0C"});
  const auto c = fitted_fields(cropped.out), m = fitted_fields(middle.out);
  ASSERT_GE(c.size(), 18u) << cropped.out;
  ASSERT_GE(m.size(), 18u) << middle.out;
  EXPECT_EQ(std::vector<std::string>(c.begin() + 4, c.begin() + 8), (std::vector<std::string>{"0", "0", "240", "280"}));
  EXPECT_EQ(std::vector<std::string>(c.begin() + 12, c.begin() + 18),
            (std::vector<std::string>{"crop", "0", "0", "0", "0", "0"}));
  EXPECT_EQ(std::vector<std::string>(m.begin() + 4, m.begin() + 8), (std::vector<std::string>{"0", "1", "512", "597"}));
  EXPECT_EQ(std::vector<std::string>(m.begin() + 12, m.begin() + 18),
            (std::vector<std::string>{"middle", "0", "0", "0", "0", "0"}));
  EXPECT_NE(middle.out.find("\tFitted grace.jpg (512 x 600 pixels, crop 0,1,512,597) into "), std::string::npos)
      << middle.out;
}

// No face, transparent pixels: the smallest 48:56 box around the opaque
// ones, centred on them; a point of the picture outside it stays outside.
TEST_F(Fit, ADrawingWithAlphaIsFramedOnItsOpaquePixels) {
  const auto blob = [](int x, int y) { return (x - 220) * (x - 220) * 25 + (y - 90) * (y - 90) * 16 < 40000; };
  picture("drawing.bmp", rgba_bitmap(300, 200, [&](int x, int y) -> Rgba {
            if (!blob(x, y)) return {255, 255, 255, 0};
            return x < 220 ? Rgba{200, 60, 40, 255} : Rgba{40, 60, 200, 255};
          }));
  const auto result = run({"/fit", "/lines", "drawing.bmp", "0A"});
  ASSERT_EQ(result.status, 0) << result.out;
  const auto f = fitted_fields(result.out);
  ASSERT_GE(f.size(), 18u) << result.out;
  EXPECT_EQ(f[12], "opaque");
  // The blob spans x 181 to 259, y 41 to 139: 79 x 99, in a box 85 x 99.
  EXPECT_EQ(std::vector<std::string>(f.begin() + 4, f.begin() + 8), (std::vector<std::string>{"178", "41", "85", "99"}));
  EXPECT_NE(result.out.find("(300 x 200 pixels, no face found: framed on its opaque pixels, crop 178,41,85,99)"),
            std::string::npos)
      << result.out;
  const Bytes file = portrait("0A");
  EXPECT_NE(index_at(file, 24, 0), 0);   // the blob's top reaches the portrait's
  EXPECT_NE(index_at(file, 24, 55), 0);  // and its bottom
  EXPECT_EQ(index_at(file, 0, 0), 0);    // the corners are see-through
}

TEST_F(Fit, TransparentPixelsAndOnlyThoseGoToEntry0) {
  // 96 x 112: each cell is 2 x 2 pixels. A disc of two colours on a
  // see-through background; the border cells are half see-through, half not.
  const auto inside = [](int x, int y) { return (x / 2 - 24) * (x / 2 - 24) + (y / 2 - 28) * (y / 2 - 28) < 400; };
  picture("disc.bmp", rgba_bitmap(96, 112, [&](int x, int y) -> Rgba {
            if (!inside(x, y)) return {0, 200, 0, 0};
            return x < 48 ? Rgba{200, 40, 40, 255} : Rgba{40, 40, 200, 255};
          }));
  const auto result = run({"/fit", "/middle", "disc.bmp", "07"});
  int see_through = 0;
  const Bytes file = portrait("07");
  for (int y = 0; y < 56; ++y) {
    for (int x = 0; x < 48; ++x) {
      const bool clear = !inside(2 * x, 2 * y);
      see_through += clear ? 1 : 0;
      EXPECT_EQ(index_at(file, x, y) == 0, clear) << "x " << x << ", y " << y;
    }
  }
  EXPECT_EQ(result.out, "Fitted disc.bmp (96 x 112 pixels, crop 0,0,96,112) into " + out_name("07") +
                            ": 2 colours, " + std::to_string(see_through) + " see-through pixels\n");
  EXPECT_EQ(result.status, 0);
}

TEST_F(Fit, AnOpaquePictureHasEveryPixelDrawn) {
  picture("busy.bmp", rgba_bitmap(400, 300, busy));
  const auto result = run({"/fit", "busy.bmp", "A9"});
  EXPECT_EQ(result.out, "Fitted busy.bmp (400 x 300 pixels, no face found: the middle of the picture, crop 71,0,257,300) into " +
                            out_name("A9") +
                            ": 31 colours, no see-through pixels: for the game's backdrop to show, give the "
                            "picture a transparent background or /clear X,Y\n");
  const Bytes file = portrait("A9");
  for (int y = 0; y < 56; ++y) {
    for (int x = 0; x < 48; ++x) ASSERT_NE(index_at(file, x, y), 0) << "x " << x << ", y " << y;
  }
}

// A fit never destroys what was at the slot's file: an edit, an earlier fit
// or any other file is kept under a numbered backup name first; the very
// bytes the fit writes are written over without a word.
TEST_F(Fit, AFileAlreadyThereIsKeptUnlessItIsTheSameFit) {
  picture("busy.bmp", rgba_bitmap(400, 300, busy));
  picture("other.bmp", rgba_bitmap(96, 112, [](int x, int) { return Rgba{static_cast<std::uint8_t>(x), 90, 30, 255}; }));
  ASSERT_EQ(run({"/fit", "busy.bmp", "0C"}).status, 0);
  const Bytes first = portrait("0C");
  const std::string fitted =
      "Fitted busy.bmp (400 x 300 pixels, no face found: the middle of the picture, crop 71,0,257,300) into " +
      out_name("0C");

  const auto again = run({"/fit", "busy.bmp", "0C"});
  EXPECT_EQ(again.out.rfind(fitted, 0), 0u) << again.out;
  EXPECT_FALSE(fs::exists(dir / "portraits" / "0C.bmp.~1~"));

  const auto other = run({"/fit", "other.bmp", "0C"});
  EXPECT_EQ(other.status, 0);
  EXPECT_EQ(other.out.rfind("Kept " + out_name("0C") + " as " + out_name("0C") + ".~1~: it is not the portrait fitted now\n", 0), 0u)
      << other.out;
  EXPECT_EQ(romkit::read_file(dir / "portraits" / "0C.bmp.~1~"), first);
  EXPECT_NE(portrait("0C"), first);

  const auto back = run({"/fit", "busy.bmp", "0C"});
  EXPECT_NE(back.out.find(".~2~: it is not the portrait fitted now"), std::string::npos) << back.out;
  EXPECT_EQ(portrait("0C"), first);
}

// The same bytes from every build (native, Windows, the release): the
// colour arithmetic is the same everywhere.
TEST_F(Fit, TheSameFileOnEveryBuild) {
  picture("busy.bmp", rgba_bitmap(400, 300, busy));
  ASSERT_EQ(run({"/fit", "busy.bmp", "00"}).status, 0);
  ASSERT_EQ(run({"/fit", "/dither", "/png", "busy.bmp", "01"}).status, 0);
  EXPECT_EQ(fnv1a(portrait("00")), 2816846884307267724ull);
  EXPECT_EQ(fnv1a(portrait("01", "png")), 11305611709640568397ull);
  // A photo framed on its face: the same face found, the same JPEG pixels
  // decoded at a reduced scale.
  if (!fs::exists(grace_hopper)) {
    if (std::getenv("CI") != nullptr) FAIL() << grace_hopper << " is missing: install python-matplotlib-data";
    GTEST_SKIP() << grace_hopper << " is missing: install python-matplotlib-data";
  }
  picture("grace.jpg", romkit::read_file(grace_hopper));
  ASSERT_EQ(run({"/fit", "grace.jpg", "02"}).status, 0);
  ASSERT_EQ(run({"/fit", "/dither", "/png", "grace.jpg", "03"}).status, 0);
  EXPECT_EQ(fnv1a(portrait("02")), 14730692245610143531ull);
  EXPECT_EQ(fnv1a(portrait("03", "png")), 16060811907656382290ull);
}

TEST_F(Fit, APortraitFileTheInsertTakesComesOutUnchanged) {
  write_rom(portrait_rom::image());
  ASSERT_EQ(run({"/dump", "rom_name.sfc"}).status, 0);
  ASSERT_EQ(run({"/dump", "/png", "rom_name.sfc"}).status, 0);
  for (const char* extension : {"bmp", "png"}) {
    const std::string from = std::string("portraits/0A.") + extension;
    const auto result = run({"/fit", extension == std::string("png") ? "/png" : "/dither", from, "33"});
    EXPECT_EQ(result.status, 0) << result.out;
    if (extension == std::string("png")) EXPECT_EQ(portrait("33", "png"), portrait("0A", "png"));
    else EXPECT_EQ(portrait("33"), portrait("0A"));
  }
}

// Pictures are only read: a read-only one (as another user) is fitted too,
// the portrait file the insert takes among them.
TEST_F(Fit, AReadOnlyPictureIsFitted) {
  SKIP_FOR_WINDOWS_TOOL("runs the tool as another user");
  write_rom(portrait_rom::image());
  ASSERT_EQ(run({"/dump", "rom_name.sfc"}).status, 0);
  picture("busy.bmp", rgba_bitmap(60, 70, busy));
  harness::hand_to_unprivileged_user(dir.path());
  chmod((dir / "portraits" / "0A.bmp").c_str(), 0444);
  chmod((dir / "busy.bmp").c_str(), 0444);
  harness::RunOptions as_user;
  as_user.unprivileged = true;
  for (const char* from : {"portraits/0A.bmp", "busy.bmp"}) {
    const auto result = run({"/fit", from, "40"}, as_user);
    EXPECT_EQ(result.status, 0) << from << ": " << result.out;
  }
}

TEST_F(Fit, APictureOfFewColoursKeepsThemExactly) {
  // 48 x 56 in 20 colours, drawn with no see-through pixel: its own colours
  // in entries 1 to 20, each pixel the colour it had.
  const auto colour = [](int x, int y) -> Rgba {
    const int k = (x / 12) + 4 * (y / 12);  // 20 blocks
    return {static_cast<std::uint8_t>(k * 12 * 8 % 256 & 0xF8), static_cast<std::uint8_t>((k * 40) & 0xF8),
            static_cast<std::uint8_t>(255 - k * 8), 255};
  };
  picture("blocks.bmp", rgba_bitmap(48, 56, colour));
  const auto result = run({"/fit", "blocks.bmp", "02"});
  EXPECT_EQ(result.status, 0);
  const Bytes file = portrait("02");
  for (int y = 0; y < 56; ++y) {
    for (int x = 0; x < 48; ++x) {
      const int entry = index_at(file, x, y);
      ASSERT_GE(entry, 1);
      const Rgba c = colour(x, y);
      const auto rgb = entry_rgb(file, entry);
      ASSERT_EQ(rgb, (std::array<int, 3>{c.r & 0xF8, c.g & 0xF8, c.b & 0xF8})) << "x " << x << ", y " << y;
    }
  }
}

TEST_F(Fit, TheCropBox) {
  // A yellow square on grey: cropped to the square, the portrait is yellow.
  picture("square.bmp", rgba_bitmap(300, 200, [](int x, int y) -> Rgba {
            return x >= 200 && x < 260 && y >= 100 && y < 170 ? Rgba{255, 255, 0, 255} : Rgba{90, 90, 90, 255};
          }));
  const auto result = run({"/fit", "/crop", "200,100,60,70", "square.bmp", "03"});
  EXPECT_EQ(result.out, "Fitted square.bmp (300 x 200 pixels, crop 200,100,60,70) into " + out_name("03") +
                            ": 1 colour, no see-through pixels: for the game's backdrop to show, give the picture a "
                            "transparent background or /clear X,Y\n");
  EXPECT_EQ(entry_rgb(portrait("03"), 1), (std::array<int, 3>{248, 248, 0}));

  // A box of another shape is stretched, and said to be.
  const auto stretched = run({"/fit", "/crop", "200,100,60,60", "square.bmp", "03"});
  EXPECT_EQ(stretched.out.substr(0, stretched.out.find('\n') + 1),
            "WARNING: the crop box 200,100,60,60 is not of the portrait's shape, 6 wide for 7 tall: the picture is "
            "stretched to fill it (a box 60 tall is 51 wide)\n");
  EXPECT_EQ(stretched.status, 0);
  EXPECT_EQ(run({"/fit", "/crop", "200,100,61,70", "square.bmp", "13"}).out.rfind("Fitted", 0), 0u);  // within 2 %

  struct Refusal {
    std::string box, out;
    int status;
  };
  const std::string takes = "ERROR: /crop takes X,Y,W,H: four whole numbers, the width and height above 0\n";
  const auto outside = [](const std::string& box) {
    return "ERROR: the crop box " + box + " does not lie inside square.bmp, which is 300 x 200 pixels\n";
  };
  const std::vector<Refusal> refusals = {
      {"241,0,60,70", outside("241,0,60,70"), 64},  {"0,131,60,70", outside("0,131,60,70"), 64},
      {"0,0,301,1", outside("0,0,301,1"), 64},      {"0,0,0,70", takes, 64},
      {"0,0,60", takes, 64},                         {"0,0,60,70,1", takes, 64},
      {"-1,0,60,70", takes, 64},                     {"a,0,60,70", takes, 64},
      {"0,0,60,70,", takes, 64},                     {"1234567890,0,1,1", takes, 64},
  };
  for (const auto& r : refusals) {
    const auto refused = run({"/fit", "/crop", r.box, "square.bmp", "04"});
    EXPECT_EQ(refused.out, r.out) << r.box;
    EXPECT_EQ(refused.status, r.status) << r.box;
    EXPECT_FALSE(fs::exists(dir / "portraits" / "04.bmp")) << r.box;
  }
}

// Which cells of a portrait file are see-through, as rows of '.' (entry 0)
// and '#', top row first.
std::vector<std::string> see_through_map(const Bytes& file) {
  std::vector<std::string> rows(56, std::string(48, '#'));
  for (int y = 0; y < 56; ++y) {
    for (int x = 0; x < 48; ++x) {
      if (index_at(file, x, y) == 0) rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = '.';
    }
  }
  return rows;
}

TEST_F(Fit, TheBackgroundFillClearsTheBackdropAndNothingElse) {
  // Two pale backdrops with a little noise, split by a dark figure standing
  // on the bottom border: pale blue on the left, pale yellow on the right.
  picture("figure.bmp", rgba_bitmap(96, 112, [](int x, int y) -> Rgba {
            if (x >= 32 && x < 64 && y >= 24) return {40, 30, 20, 255};
            const auto v = static_cast<std::uint8_t>(220 + (x * 3 + y * 5) % 7);
            return x < 48 ? Rgba{v, v, 255, 255} : Rgba{255, 250, v, 255};
          }));
  const auto figure = [](int x, int y) { return x >= 16 && x < 32 && y >= 12; };
  const auto left = [](int x, int) { return x < 24; };
  struct Case {
    std::vector<std::string> clears;
    std::function<bool(int, int)> cleared;
  };
  const std::vector<Case> cases = {
      {{"2,2"}, [&](int x, int y) { return left(x, y) && !figure(x, y); }},
      {{"90,2"}, [&](int x, int y) { return !left(x, y) && !figure(x, y); }},
      {{"2,2", "90,100"}, [&](int x, int y) { return !figure(x, y); }},  // each point its own fill and colour
      {{"2,2", "2,60,0"}, [&](int x, int y) { return left(x, y) && !figure(x, y); }},
      {{"border"}, [&](int x, int y) { return !figure(x, y); }},  // not the figure, which stands on the border
      {{"2,2", "border"}, [&](int x, int y) { return !figure(x, y); }},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"/fit"};
    std::string name;
    for (const auto& point : c.clears) args.push_back("/clear"), args.push_back(point), name += " " + point;
    args.push_back("figure.bmp"), args.push_back("05");
    const auto result = run(args);
    EXPECT_EQ(result.status, 0) << name << ": " << result.out;
    const auto map = see_through_map(portrait("05"));
    for (int y = 0; y < 56; ++y) {
      for (int x = 0; x < 48; ++x) {
        ASSERT_EQ(map[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '.', c.cleared(x, y))
            << name << ": x " << x << ", y " << y;
      }
    }
  }
  const std::string takes = "ERROR: /clear takes X,Y, X,Y,TOLERANCE, border or border,TOLERANCE: whole numbers, the "
                            "tolerance 0 to 100\n";
  const std::vector<std::pair<std::vector<std::string>, std::string>> refusals = {
      {{"96,0"}, "ERROR: the /clear point 96,0 does not lie inside figure.bmp, which is 96 x 112 pixels\n"},
      {{"0,112"}, "ERROR: the /clear point 0,112 does not lie inside figure.bmp, which is 96 x 112 pixels\n"},
      {{"1,1,101"}, takes},
      {{"1"}, takes},
      {{"border,"}, takes},
      {{"border,101"}, takes},
      {{"borders"}, takes},
      {{"border", "border,5"}, "ERROR: /clear border given twice\n"},
  };
  for (const auto& [clears, out] : refusals) {
    std::vector<std::string> args = {"/fit", "/crop", "0,0,96,112"};
    for (const auto& point : clears) args.push_back("/clear"), args.push_back(point);
    args.push_back("figure.bmp"), args.push_back("06");
    const auto result = run(args);
    EXPECT_EQ(result.out, out) << clears.back();
    EXPECT_EQ(result.status, 64) << clears.back();
  }
  EXPECT_EQ(run({"/fit", "/crop", "0,0,48,56", "/clear", "50,2", "figure.bmp", "06"}).out,
            "ERROR: the /clear point 50,2 lies outside the crop box 0,0,48,56\n");
  EXPECT_FALSE(fs::exists(dir / "portraits" / "06.bmp"));
  std::vector<std::string> many = {"/fit"};
  for (int k = 0; k <= 32; ++k) many.push_back("/clear"), many.push_back("2,2");
  many.push_back("figure.bmp"), many.push_back("06");
  EXPECT_EQ(run(many).out, "ERROR: /clear given more than 32 times: each point is its own fill\n");
  // The page's slider at its right end: everything the picture's colours join.
  const auto widest = run({"/fit", "/clear", "2,2,100", "/clear", "border,100", "figure.bmp", "07"});
  EXPECT_EQ(widest.status, 0) << widest.out;
}

// Photos with a plain background (tests/e2e/photos, each of the portrait's
// shape): at the default tolerance the fill takes the background and stops
// at the subject's outline.
TEST_F(Fit, TheBackgroundFillStopsAtTheSubject) {
  struct Box {
    int x, y, w, h;
  };
  struct Case {
    std::string photo, clear;
    Box subject;                        // cells that must stay drawn
    std::vector<std::array<int, 2>> background;  // cells that must be cleared
    int at_least, at_most;              // see-through pixels
  };
  const std::vector<Case> cases = {
      {"astronaut_head.png", "8,10", {16, 12, 18, 22}, {{0, 0}, {1, 10}}, 150, 400},   // the face
      {"astronaut_head.png", "border", {16, 12, 18, 22}, {{0, 0}, {46, 1}}, 300, 700},  // and both sides
      {"shuttle.png", "border", {20, 8, 10, 34}, {{2, 2}, {45, 2}, {45, 50}}, 1200, 2000},
      {"rocket.png", "4,5", {23, 12, 6, 40}, {{2, 2}, {45, 30}, {2, 50}}, 2000, 2400},
  };
  for (const auto& c : cases) {
    const std::string photo = std::string(TVN_FIT_PHOTOS_DIR) + "/" + c.photo;
    const auto result = run({"/fit", "/middle", "/clear", c.clear, photo, "08"});
    ASSERT_EQ(result.status, 0) << result.out;
    const auto map = see_through_map(portrait("08"));
    int see_through = 0;
    for (const auto& row : map) see_through += static_cast<int>(std::count(row.begin(), row.end(), '.'));
    const std::string name = c.photo + " /clear " + c.clear;
    EXPECT_GE(see_through, c.at_least) << name;
    EXPECT_LE(see_through, c.at_most) << name;
    for (int y = c.subject.y; y < c.subject.y + c.subject.h; ++y) {
      for (int x = c.subject.x; x < c.subject.x + c.subject.w; ++x) {
        EXPECT_EQ(map[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)], '#') << name << ": x " << x << ", y " << y;
      }
    }
    for (const auto& [x, y] : c.background) {
      EXPECT_EQ(map[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)], '.') << name << ": x " << x << ", y " << y;
    }
  }
}

// /dither keeps the plain fit's palette and moves no cell far from the
// plain fit's colour for it: its error is damped and bounded, so a
// saturated colour from elsewhere (a uniform's) does not land on a face.
TEST_F(Fit, DitheringStaysNearThePlainFit) {
  for (const char* photo : {"astronaut_head.png", "shuttle.png"}) {
    const std::string path = std::string(TVN_FIT_PHOTOS_DIR) + "/" + photo;
    ASSERT_EQ(run({"/fit", "/middle", path, "28"}).status, 0);
    ASSERT_EQ(run({"/fit", "/middle", "/dither", path, "29"}).status, 0);
    const Bytes plain = portrait("28"), dithered = portrait("29");
    ASSERT_EQ(Bytes(plain.begin() + 54, plain.begin() + 182), Bytes(dithered.begin() + 54, dithered.begin() + 182));
    int moved = 0;
    for (int y = 0; y < 56; ++y) {
      for (int x = 0; x < 48; ++x) {
        const auto a = entry_rgb(plain, index_at(plain, x, y)), b = entry_rgb(dithered, index_at(dithered, x, y));
        const int d = (a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]);
        EXPECT_LE(d, 70 * 70) << photo << ": x " << x << ", y " << y;
        moved += d > 0 ? 1 : 0;
      }
    }
    EXPECT_GT(moved, 300) << photo << ": dithered at all";
  }
}

// A crop smaller than the portrait: each pixel spread over the cells it
// covers, 2 x 2 or 4 x 4 of them, and no others.
TEST_F(Fit, ACropSmallerThanThePortraitEnlargesEachPixel) {
  const std::array<Rgba, 5> colours = {Rgba{255, 0, 0, 255}, Rgba{0, 255, 0, 255}, Rgba{0, 0, 255, 255},
                                       Rgba{255, 255, 0, 255}, Rgba{0, 255, 255, 255}};
  const auto colour = [&](int x, int y) { return colours[static_cast<std::size_t>((x + 2 * y) % 5)]; };
  picture("small.bmp", rgba_bitmap(40, 40, colour));
  for (const auto& [box, scale] : std::vector<std::pair<std::array<int, 4>, int>>{{{3, 5, 24, 28}, 2}, {{7, 1, 12, 14}, 4}}) {
    const std::string crop = std::to_string(box[0]) + "," + std::to_string(box[1]) + "," + std::to_string(box[2]) + "," +
                             std::to_string(box[3]);
    const auto result = run({"/fit", "/crop", crop, "small.bmp", "22"});
    ASSERT_EQ(result.status, 0) << result.out;
    const Bytes file = portrait("22");
    for (int y = 0; y < 56; ++y) {
      for (int x = 0; x < 48; ++x) {
        const Rgba c = colour(box[0] + x / scale, box[1] + y / scale);
        ASSERT_EQ(entry_rgb(file, index_at(file, x, y)), (std::array<int, 3>{c.r & 0xF8, c.g & 0xF8, c.b & 0xF8}))
            << crop << ": x " << x << ", y " << y;
      }
    }
  }
}

// A cell is see-through when its mean alpha is below half: 128 of 255 is
// drawn, 127 is not.
TEST_F(Fit, HalfOpaqueCellsAreDrawn) {
  for (const auto& [alpha, see_through] : std::vector<std::pair<int, int>>{{128, 0}, {127, 2688}, {255, 0}, {0, 2688}}) {
    picture("veil.bmp", rgba_bitmap(96, 112, [&](int x, int y) {
              return Rgba{busy(x, y).r, busy(x, y).g, 90, static_cast<std::uint8_t>(alpha)};
            }));
    const auto result = run({"/fit", "veil.bmp", "23"});
    EXPECT_EQ(result.status, 0) << result.out;
    const auto map = see_through_map(portrait("23"));
    int count = 0;
    for (const auto& row : map) count += static_cast<int>(std::count(row.begin(), row.end(), '.'));
    EXPECT_EQ(count, see_through) << "alpha " << alpha;
  }
}

// An opaque 48 x 56 picture is drawn whole unless it is an indexed portrait
// file, whose entry 0 is the backdrop by the insert's own rule: then it is
// taken as it is and the line says how many pixels entry 0 leaves undrawn.
TEST_F(Fit, SeeThroughPixelsOnlyWhereMeant) {
  // Exactly 32 colours, the top-left one used by 112 pixels (the first two rows and a bit).
  const auto colour = [](int x, int y) -> Rgba {
    const int k = y * 48 + x < 112 ? 0 : 1 + (x / 6 + 8 * (y / 8)) % 31;
    return {static_cast<std::uint8_t>(k * 8), static_cast<std::uint8_t>(255 - k * 8), static_cast<std::uint8_t>(k * 3 * 8 % 256), 255};
  };
  picture("full.bmp", rgba_bitmap(48, 56, colour));
  const std::string convert = harness::imagemagick_convert();
  ASSERT_EQ(harness::run_program(convert, {"full.bmp", "PNG24:rgb.png"}, dir.path()).status, 0);
  ASSERT_EQ(harness::run_program(convert, {"full.bmp", "-type", "Palette", "-compress", "None", "BMP3:indexed.bmp"}, dir.path()).status, 0);
  // An RGB picture of 32 colours is fitted to 31, every pixel drawn.
  const auto rgb = run({"/fit", "rgb.png", "24"});
  EXPECT_EQ(rgb.out, "Fitted rgb.png (48 x 56 pixels, crop 0,0,48,56) into " + out_name("24") +
                         ": 31 colours, no see-through pixels: for the game's backdrop to show, give the picture a "
                         "transparent background or /clear X,Y\n");
  const Bytes fitted = portrait("24");
  for (int y = 0; y < 56; ++y) {
    for (int x = 0; x < 48; ++x) {
      ASSERT_GE(index_at(fitted, x, y), 1) << "x " << x << ", y " << y;
      ASSERT_LE(index_at(fitted, x, y), 31) << "x " << x << ", y " << y;
    }
  }
  // The indexed one is a portrait file the insert takes: entry 0 is whatever
  // its table's entry 0 holds, and its pixels are not drawn.
  const auto indexed = run({"/fit", "indexed.bmp", "25"});
  const Bytes file = portrait("25");
  int at_0 = 0;
  for (int y = 0; y < 56; ++y) {
    for (int x = 0; x < 48; ++x) at_0 += index_at(file, x, y) == 0 ? 1 : 0;
  }
  EXPECT_EQ(indexed.out, "Fitted indexed.bmp (48 x 56 pixels, crop 0,0,48,56) into " + out_name("25") +
                             ": 32 colours, taken as it is, as /insert takes it: its " + std::to_string(at_0) +
                             " pixels at entry 0 are not drawn\n");
  EXPECT_GT(at_0, 0);
}

// The colour count of a file taken as it is: its distinct game colours, not
// its entries (a dumped portrait with one entry's colour given to another).
TEST_F(Fit, AFileTakenAsItIsCountsItsColours) {
  write_rom(portrait_rom::image());
  ASSERT_EQ(run({"/dump", "rom_name.sfc"}).status, 0);
  Bytes file = romkit::read_file(dir / "portraits" / "0A.bmp");
  bool used[32] = {};
  for (int y = 0; y < 56; ++y) {
    for (int x = 0; x < 48; ++x) used[index_at(file, x, y)] = true;
  }
  int first = 1;
  while (!used[first]) ++first;
  int second = first + 1;
  while (!used[second]) ++second;
  for (int c = 0; c < 3; ++c) file[54 + 4 * static_cast<std::size_t>(second) + static_cast<std::size_t>(c)] = file[54 + 4 * static_cast<std::size_t>(first) + static_cast<std::size_t>(c)];
  picture("twice.bmp", file);
  std::vector<std::array<int, 3>> colours;
  for (int k = 0; k < 32; ++k) {
    const auto rgb = entry_rgb(file, k);
    const std::array<int, 3> game = {rgb[0] >> 3, rgb[1] >> 3, rgb[2] >> 3};
    if (used[k] && std::find(colours.begin(), colours.end(), game) == colours.end()) colours.push_back(game);
  }
  const auto result = run({"/fit", "twice.bmp", "26"});
  const std::string start = "Fitted twice.bmp (48 x 56 pixels, crop 0,0,48,56) into " + out_name("26") + ": " +
                            std::to_string(colours.size()) + " colours, taken as it is";
  EXPECT_EQ(result.out.substr(0, start.size()), start) << result.out;
  EXPECT_EQ(portrait("26"), file);
}

// A full disk (a file-size limit) ends the fit with the advice for a fit.
TEST_F(Fit, AFailedWriteSaysToFitAgain) {
  SKIP_FOR_WINDOWS_TOOL("needs a POSIX file-size limit");
  picture("busy.bmp", rgba_bitmap(60, 70, busy));
  harness::RunOptions limited;
  limited.shell = "ulimit -f 1; exec \"$@\"";
  const auto result = run({"/fit", "busy.bmp", "27"}, limited);
  EXPECT_EQ(result.out, "\nERROR: Cannot write bitmap image file " + out_name("27") + "\n" + out_name("27") +
                            " was removed, not left part-written; make room and fit again\n");
  EXPECT_EQ(result.status, 74);
}

// The form for programs (the page reads it): the fit's numbers as fields,
// the console's line as the record's message, the same file written.
TEST_F(Fit, ProgramLines) {
  picture("busy.bmp", rgba_bitmap(400, 300, busy));
  ASSERT_EQ(run({"/fit", "/crop", "10,20,120,140", "/clear", "12,22,30", "busy.bmp", "0B"}).status, 0);
  const Bytes console_file = portrait("0B");
  const auto fitted = run({"/fit", "/lines", "/crop", "10,20,120,140", "/clear", "12,22,30", "busy.bmp", "0B"});
  const std::string line = "Fitted busy.bmp (400 x 300 pixels, crop 10,20,120,140) into " + as_field(out_name("0B")) + ": ";
  const std::size_t message = fitted.out.find("\tFitted ");
  ASSERT_NE(message, std::string::npos) << fitted.out;
  const std::string head = fitted.out.substr(0, message);
  const std::string fields = "format\ttvn-lines\t1\nfitted\t400\t300\t1\t10\t20\t120\t140\t" + as_field(out_name("0B")) + "\t31\t";
  EXPECT_EQ(head.substr(0, fields.size()), fields);
  const std::string how = "\tfitted\tcrop\t0\t0\t0\t0\t0";  // the box given: no face looked for
  EXPECT_EQ(head.substr(head.size() - std::min(head.size(), how.size())), how);
  EXPECT_EQ(fitted.out.substr(message + 1, line.size()), line);
  EXPECT_EQ(fitted.out.substr(fitted.out.size() - 7), "\nend\t0\n");
  EXPECT_EQ(portrait("0B"), console_file);

  picture("small.bmp", rgba_bitmap(48, 56, [](int x, int) -> Rgba {
            return x < 24 ? Rgba{200, 40, 40, 255} : Rgba{40, 40, 200, 0};
          }));
  const auto cases = std::vector<std::pair<std::vector<std::string>, std::string>>{
      {{"/fit", "/lines", "small.bmp", "05"},
       "format\ttvn-lines\t1\nfitted\t48\t56\t1\t0\t0\t48\t56\t" + as_field(out_name("05")) + "\t1\t1344\tfitted\tmiddle\t0\t0\t0\t0\t0\tFitted small.bmp "
       "(48 x 56 pixels, crop 0,0,48,56) into " + as_field(out_name("05")) + ": 1 colour, 1344 see-through pixels\nend\t0\n"},
      {{"/fit", "/crop", "1,1,48,56", "/lines", "small.bmp", "05"},
       "format\ttvn-lines\t1\nend\t64\tERROR: the crop box 1,1,48,56 does not lie inside small.bmp, which is 48 x 56 pixels\n"},
      {{"/fit", "/lines", "/lines", "small.bmp", "05"}, "format\ttvn-lines\t1\nend\t64\tERROR: /lines given twice\n"},
      {{"/fit", "/lines", "missing.png", "05"}, "format\ttvn-lines\t1\nend\t66\t"},
  };
  for (const auto& [args, out] : cases) {
    const auto result = run(args);
    EXPECT_EQ(result.out.substr(0, out.size()), out) << command_line(args);
  }
}

// The slot in hex, in either case, one digit or two.
TEST_F(Fit, TheSlotTakesOneOrTwoHexDigitsInEitherCase) {
  picture("busy.bmp", rgba_bitmap(60, 70, busy));
  for (const auto& [given, slot] : std::vector<std::pair<std::string, std::string>>{{"5", "05"}, {"a9", "A9"}, {"0B", "0B"}}) {
    EXPECT_EQ(run({"/fit", "busy.bmp", given}).status, 0) << given;
    EXPECT_TRUE(fs::exists(dir / portrait_rom::portrait_file(std::stoi(slot, nullptr, 16)))) << given;
  }
}

TEST_F(Fit, CommandLineRefusals) {
  picture("busy.bmp", rgba_bitmap(60, 70, busy));
  const std::string usage =
      "ERROR: must specify a picture and a slot: tvn /fit [/png] [/crop X,Y,W,H | /middle] "
      "[/clear X,Y[,TOLERANCE]]... [/clear border[,TOLERANCE]] [/dither] PICTURE NN\n";
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const std::vector<Case> cases = {
      {{"/fit"}, usage},
      {{"/fit", "busy.bmp"}, usage},
      {{"/fit", "busy.bmp", "AA"}, "ERROR: AA is not a slot: give its number in hex, 00 to A9 (one digit will do: 5 is 05)\n"},
      {{"/fit", "busy.bmp", "100"}, "ERROR: 100 is not a slot: give its number in hex, 00 to A9 (one digit will do: 5 is 05)\n"},
      {{"/fit", "busy.bmp", "0x5"}, "ERROR: 0x5 is not a slot: give its number in hex, 00 to A9 (one digit will do: 5 is 05)\n"},
      {{"/fit", "busy.bmp", "005"}, "ERROR: 005 is not a slot: give its number in hex, 00 to A9 (one digit will do: 5 is 05)\n"},
      {{"/fit", "busy.bmp", ""}, "ERROR:  is not a slot: give its number in hex, 00 to A9 (one digit will do: 5 is 05)\n"},
      {{"/fit", "/png", "/png", "busy.bmp", "01"}, "ERROR: /png given twice\n"},
      {{"/fit", "/PNG", "busy.bmp", "01"},
       "ERROR: /fit does not take /PNG: its switches are /png, /crop X,Y,W,H, /middle, /clear X,Y[,TOLERANCE] "
       "(or border[,TOLERANCE]) and /dither, before the picture and the slot\n"},
      {{"/fit", "/middle", "/middle", "busy.bmp", "01"}, "ERROR: /middle given twice\n"},
      {{"/fit", "/crop", "busy.bmp", "01"},
       "ERROR: /crop takes X,Y,W,H: four whole numbers, the width and height above 0\n"},
  };
  for (const auto& c : cases) {
    const auto result = run(c.args);
    EXPECT_EQ(result.out, c.out) << command_line(c.args);
    EXPECT_EQ(result.status, 64) << command_line(c.args);
  }
  EXPECT_FALSE(fs::exists(dir / "portraits"));
  // A slot in lower case is the same slot; a picture's path may start with "/".
  EXPECT_EQ(run({"/fit", (dir / "busy.bmp").string(), "1a"}).status, 0);
  EXPECT_TRUE(fs::exists(dir / "portraits" / "1A.bmp"));
}

TEST_F(Fit, UnreadablePicturesAreRefusedAndNothingIsWritten) {
  picture("busy.bmp", rgba_bitmap(60, 70, busy));
  ASSERT_EQ(harness::run_program(harness::imagemagick_convert(), {"busy.bmp", "busy.png"}, dir.path()).status, 0);
  const Bytes png = romkit::read_file(dir / "busy.png");
  picture("cut.png", Bytes(png.begin(), png.begin() + static_cast<long>(png.size() / 2)));
  picture("text.jpg", harness::bytes_of("not a picture\n"));
  picture("cut.jpg", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0});
  Bytes wide = rgba_bitmap(4, 4, busy);
  put32(wide, 18, 70000);
  picture("wide.bmp", wide);
  struct Case {
    std::string file, out;
    int status;
  };
  const std::vector<Case> cases = {
      {"missing.jpg", "ERROR: Cannot open picture file missing.jpg\n", 66},
      {"text.jpg", "ERROR: text.jpg is not a picture this tool reads: a PNG, a JPEG or a BMP\n", 65},
      {"cut.jpg", "ERROR: cut.jpg is a damaged JPEG image (", 65},
      {"cut.png", "ERROR: cut.png is a damaged PNG image (", 65},
      {"wide.bmp", "ERROR: wide.bmp is 70000 x 4 pixels; a picture to fit is at most 65535 pixels a side\n", 65},
  };
  for (const auto& c : cases) {
    const auto result = run({"/fit", c.file, "01"});
    EXPECT_EQ(result.out.substr(0, c.out.size()), c.out) << c.file;
    EXPECT_EQ(result.status, c.status) << c.file;
  }
  EXPECT_FALSE(fs::exists(dir / "portraits" / "01.bmp"));
}

// Every kind of file the readers take gives the same portrait for the same
// pixels (the lossless ones), through ImageMagick's writers.
TEST_F(Fit, EveryReaderGivesTheSamePortrait) {
  // 140 flat blocks: few enough for an 8-bit palette, too many for 31.
  picture("blocks.bmp", rgba_bitmap(420, 300, [](int x, int y) -> Rgba {
            const int k = x / 30 + 14 * (y / 30);
            return {static_cast<std::uint8_t>(k * 37 % 256), static_cast<std::uint8_t>(k * 91 % 256),
                    static_cast<std::uint8_t>(k * 53 % 256), 255};
          }));
  ASSERT_EQ(run({"/fit", "blocks.bmp", "10"}).status, 0);
  const Bytes expected = portrait("10");
  const std::string convert = harness::imagemagick_convert();
  const std::vector<std::vector<std::string>> writes = {
      {"blocks.bmp", "PNG32:rgba.png"},
      {"blocks.bmp", "PNG24:rgb.png"},
      {"blocks.bmp", "-depth", "16", "PNG48:rgb16.png"},
      {"blocks.bmp", "-interlace", "PNG", "PNG24:interlaced.png"},
      {"blocks.bmp", "PNG8:indexed.png"},
      {"blocks.bmp", "-type", "Palette", "-compress", "None", "BMP3:indexed.bmp"},
      {"blocks.bmp", "-type", "TrueColor", "BMP3:rgb.bmp"},
  };
  for (const auto& w : writes) {
    ASSERT_EQ(harness::run_program(convert, w, dir.path()).status, 0) << w.back();
    std::string file = w.back().substr(w.back().find(':') + 1);
    const auto result = run({"/fit", file, "11"});
    EXPECT_EQ(result.status, 0) << file << ": " << result.out;
    EXPECT_EQ(portrait("11"), expected) << file;
  }
}

// The JPEG's orientation tag: the portrait comes out upright.
Bytes with_orientation(const Bytes& jpeg, int orientation, bool big_endian) {
  const auto two = [&](int v) {
    return big_endian ? Bytes{static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)}
                      : Bytes{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
  };
  Bytes tiff = big_endian ? Bytes{'M', 'M', 0, 42, 0, 0, 0, 8} : Bytes{'I', 'I', 42, 0, 8, 0, 0, 0};
  const std::vector<Bytes> parts = {two(1), two(0x0112), two(3), big_endian ? Bytes{0, 0, 0, 1} : Bytes{1, 0, 0, 0},
                                    two(orientation), {0, 0, 0, 0, 0, 0}};
  for (const auto& p : parts) tiff.insert(tiff.end(), p.begin(), p.end());
  Bytes segment = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
  segment.insert(segment.end(), tiff.begin(), tiff.end());
  segment[2] = static_cast<std::uint8_t>((segment.size() - 2) >> 8);
  segment[3] = static_cast<std::uint8_t>(segment.size() - 2);
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), segment.begin(), segment.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

TEST_F(Fit, APhotoComesOutUpright) {
  // Stored quadrants: red, green above blue, white.
  const std::array<Rgba, 4> colours = {Rgba{220, 0, 0, 255}, Rgba{0, 200, 0, 255}, Rgba{0, 0, 220, 255},
                                       Rgba{250, 250, 250, 255}};
  picture("quadrants.bmp", rgba_bitmap(80, 80, [&](int x, int y) { return colours[(x >= 40) + 2 * (y >= 40)]; }));
  ASSERT_EQ(harness::run_program(harness::imagemagick_convert(), {"quadrants.bmp", "-quality", "95", "quadrants.jpg"},
                                 dir.path())
                .status,
            0);
  const Bytes jpeg = romkit::read_file(dir / "quadrants.jpg");
  // Which stored quadrant shows at the upright top left, top right, bottom
  // left, bottom right.
  const std::array<std::array<int, 4>, 9> upright = {{{0, 1, 2, 3},
                                                      {0, 1, 2, 3},
                                                      {1, 0, 3, 2},
                                                      {3, 2, 1, 0},
                                                      {2, 3, 0, 1},
                                                      {0, 2, 1, 3},
                                                      {2, 0, 3, 1},
                                                      {3, 1, 2, 0},
                                                      {1, 3, 0, 2}}};
  for (int orientation = 0; orientation <= 8; ++orientation) {
    const bool big_endian = orientation % 2 == 0;
    picture("photo.jpg", orientation == 0 ? jpeg : with_orientation(jpeg, orientation, big_endian));
    const auto result = run({"/fit", "photo.jpg", "20"});
    ASSERT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(result.out.find("turned upright") != std::string::npos, orientation > 1) << result.out;
    const Bytes file = portrait("20");
    const int at[4][2] = {{10, 10}, {38, 10}, {10, 46}, {38, 46}};
    for (int q = 0; q < 4; ++q) {
      const auto rgb = entry_rgb(file, index_at(file, at[q][0], at[q][1]));
      int nearest = 0, best = 1 << 30;
      for (int k = 0; k < 4; ++k) {
        const int d = (rgb[0] - colours[k].r) * (rgb[0] - colours[k].r) + (rgb[1] - colours[k].g) * (rgb[1] - colours[k].g) +
                      (rgb[2] - colours[k].b) * (rgb[2] - colours[k].b);
        if (d < best) best = d, nearest = k;
      }
      EXPECT_EQ(nearest, upright[static_cast<std::size_t>(orientation)][static_cast<std::size_t>(q)])
          << "orientation " << orientation << ", quadrant " << q;
    }
  }
}

// The crop box is in the upright picture's pixels: a photo stored 80 x 40
// and turned a quarter is 40 x 80.
TEST_F(Fit, TheCropBoxOfATurnedPhotoIsUpright) {
  picture("wide.bmp", rgba_bitmap(80, 40, busy));
  ASSERT_EQ(harness::run_program(harness::imagemagick_convert(), {"wide.bmp", "wide.jpg"}, dir.path()).status, 0);
  for (const int orientation : {5, 6, 7, 8}) {  // each turned a quarter (5 and 7 transposed)
    picture("turned.jpg", with_orientation(romkit::read_file(dir / "wide.jpg"), orientation, orientation % 2 == 0));
    const auto taken = run({"/fit", "/crop", "0,10,36,42", "turned.jpg", "2" + std::to_string(orientation)});
    const std::string start = "Fitted turned.jpg (40 x 80 pixels, turned upright, crop 0,10,36,42)";
    EXPECT_EQ(taken.out.substr(0, start.size()), start) << "orientation " << orientation;
    EXPECT_EQ(taken.status, 0);
  }
  const auto refused = run({"/fit", "/crop", "0,0,80,40", "turned.jpg", "21"});
  EXPECT_EQ(refused.out, "ERROR: the crop box 0,0,80,40 does not lie inside turned.jpg, which is 40 x 80 pixels\n");
  EXPECT_EQ(refused.status, 64);
}

// The insert's refusal of too many colours points to the fit, and the fit
// takes such a file as it is: no crop, no scale.
TEST_F(Fit, APortraitOfTooManyColoursIsFittedAsItIs) {
  picture("many.bmp", rgba_bitmap(48, 56, [](int x, int y) -> Rgba {
            return {static_cast<std::uint8_t>(x * 5), static_cast<std::uint8_t>(y * 4), 128, 255};
          }));
  ASSERT_EQ(harness::run_program(harness::imagemagick_convert(), {"many.bmp", "PNG24:many.png"}, dir.path()).status, 0);
  const auto result = run({"/fit", "many.png", "30"});
  const std::string start = "Fitted many.png (48 x 56 pixels, crop 0,0,48,56) into " + out_name("30") + ": 31 colours";
  EXPECT_EQ(result.out.substr(0, start.size()), start);
  write_rom(portrait_rom::image());
  fs::create_directories(dir / "portraits");
  fs::copy_file(dir / "many.png", dir / "portraits" / "00.png");
  const auto refused = run({"/check", "/png", "rom_name.sfc"});
  EXPECT_NE(refused.out.find("tvn /fit"), std::string::npos) << refused.out;
}

}  // namespace
