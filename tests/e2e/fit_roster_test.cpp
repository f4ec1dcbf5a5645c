// "/fit" of several pictures and folders in one run: each picture to the
// slot its name begins with, one line a picture (the very line and file a
// fit of it alone gives), refusals that stop none of the others, a closing
// count, the first refusal's status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "photos.h"
#include "tool_test.h"

namespace {

namespace fs = std::filesystem;
using romkit::Bytes;

class FitRoster : public ToolTest {
 protected:
  // A folder's name and an entry's as the tool joins them.
  static std::string in(const std::string& folder, const std::string& name) {
    return folder + (harness::windows_tool() ? "\\" : "/") + name;
  }
  // What a fit of the picture alone into the slot prints and writes, in a
  // directory of its own holding the same picture at the same path.
  struct Alone {
    std::string out;
    Bytes file;
  };
  Alone fit_alone(const std::string& path, const Bytes& picture, const std::string& slot,
                  const std::vector<std::string>& switches = {}) {
    harness::TempDir other;
    std::string file = path;
    std::replace(file.begin(), file.end(), '\\', '/');
    fs::create_directories(other / "roster");
    romkit::write_file(other / file, picture);
    std::vector<std::string> args = {"/fit"};
    args.insert(args.end(), switches.begin(), switches.end());
    args.push_back(path);
    args.push_back(slot);
    const auto result = harness::run_tool(args, other.path());
    EXPECT_EQ(result.status, 0) << path << ": " << result.out;
    const std::string extension =
        std::find(switches.begin(), switches.end(), "/png") != switches.end() ? ".png" : ".bmp";
    return {result.out, romkit::read_file(other / "portraits" / (slot + extension))};
  }
};

TEST_F(FitRoster, AFolderOfNamedPicturesInOneRun) {
  fs::create_directories(dir / "roster" / "sub");
  const Bytes a = photos::photo(60, 70, 1), b = photos::photo(90, 80, 2), c = photos::photo(48, 56, 3), d = photos::photo(120, 140, 4);
  romkit::write_file(dir / "roster" / "05.bmp", a);
  romkit::write_file(dir / "roster" / "05 (1).bmp", b);  // the same slot again
  romkit::write_file(dir / "roster" / "07.bmp", harness::bytes_of("not a picture"));
  romkit::write_file(dir / "roster" / "0C-2.bmp", c);
  romkit::write_file(dir / "roster" / "1a Smith.bmp", d);
  romkit::write_file(dir / "roster" / "AB.bmp", a);
  romkit::write_file(dir / "roster" / "notes.bmp", a);
  romkit::write_file(dir / "roster" / "readme.txt", harness::bytes_of("who is who"));
  romkit::write_file(dir / "roster" / "sub" / "09.bmp", a);  // a folder inside is left alone

  const Alone five = fit_alone(in("roster", "05.bmp"), a, "05");
  const Alone twelve = fit_alone(in("roster", "0C-2.bmp"), c, "0C");
  const Alone smith = fit_alone(in("roster", "1a Smith.bmp"), d, "1A");
  const auto result = run({"/fit", "roster"});
  EXPECT_EQ(result.out,
            five.out + "ERROR: " + in("roster", "05 (1).bmp") + " is for slot 05, which " + in("roster", "05.bmp") +
                " took in this run: one picture a slot\n" + "ERROR: " + in("roster", "07.bmp") +
                " is not a picture this tool reads: a PNG, a JPEG or a BMP\n" + twelve.out + smith.out + "ERROR: " +
                in("roster", "AB.bmp") + " is for no slot: there is no slot AB, the slots run from 00 to A9\n" +
                "ERROR: " + in("roster", "notes.bmp") +
                " is for no slot: name it for its slot, as 05.jpg or 05 Smith.jpg, or give the slot after it: tvn "
                "/fit PICTURE NN\n" +
                "Fitted: 3 pictures, 4 refused, 1 other file passed over\n");
  EXPECT_EQ(result.status, 65) << "the first refusal's status";
  EXPECT_TRUE(harness::same_bytes(romkit::read_file(dir / "portraits" / "05.bmp"), five.file));
  EXPECT_TRUE(harness::same_bytes(romkit::read_file(dir / "portraits" / "0C.bmp"), twelve.file));
  EXPECT_TRUE(harness::same_bytes(romkit::read_file(dir / "portraits" / "1A.bmp"), smith.file));
  std::vector<std::string> written;
  for (const auto& entry : fs::directory_iterator(dir / "portraits")) written.push_back(entry.path().filename().string());
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, (std::vector<std::string>{"05.bmp", "0C.bmp", "1A.bmp"}));
}

// Pictures and folders mixed, the switches applied to each, in the order
// given; the status is the first refusal's, here a missing picture's.
TEST_F(FitRoster, PicturesAndFoldersWithSwitches) {
  fs::create_directories(dir / "roster" / "sub");
  fs::create_directories(dir / "empty");
  const Bytes a = photos::photo(70, 80, 5), b = photos::photo(64, 64, 6);
  romkit::write_file(dir / "roster" / "20.bmp", a);
  romkit::write_file(dir / "21.bmp", b);
  romkit::write_file(dir / "empty" / "list.txt", harness::bytes_of("x"));
  const Alone twenty = fit_alone(in("roster", "20.bmp"), a, "20", {"/png", "/dither"});
  const Alone alone = fit_alone("21.bmp", b, "21", {"/png", "/dither"});
  const auto result = run({"/fit", "/png", "/dither", "22.jpg", "roster" + std::string(harness::windows_tool() ? "\\" : "/"),
                           "empty", "21.bmp"});
  EXPECT_EQ(result.out, "ERROR: Cannot open picture file 22.jpg\n" + twenty.out + "ERROR: empty holds no picture: no "
                        "file in it is named as a PNG, a JPEG or a BMP\n" + alone.out +
                        "Fitted: 2 pictures, 2 refused, 1 other file passed over\n");
  EXPECT_EQ(result.status, 66);
  EXPECT_TRUE(harness::same_bytes(romkit::read_file(dir / "portraits" / "20.png"), twenty.file));
  EXPECT_TRUE(harness::same_bytes(romkit::read_file(dir / "portraits" / "21.png"), alone.file));
}

// For programs: a "picture" record before each picture's own, "refused"
// after a refusal (its line its message), "fits" with the counts.
TEST_F(FitRoster, TheRunAsRecords) {
  const Bytes a = photos::photo(60, 70, 7);
  romkit::write_file(dir / "05 Smith.bmp", a);
  romkit::write_file(dir / "Smith.bmp", a);
  const auto result = run({"/fit", "/lines", "Smith.bmp", "05 Smith.bmp"});
  const std::string records = result.out;
  EXPECT_EQ(records.substr(0, records.find("fitted\t")),
            "format\ttvn-lines\t1\npicture\tSmith.bmp\tnone\nrefused\t65\tERROR: Smith.bmp is for no slot: name it "
            "for its slot, as 05.jpg or 05 Smith.jpg, or give the slot after it: tvn /fit PICTURE NN\n"
            "picture\t05 Smith.bmp\t05\n");
  EXPECT_NE(records.find("05.bmp\t"), std::string::npos) << records;
  EXPECT_NE(records.find("\tFitted 05 Smith.bmp ("), std::string::npos) << records;
  EXPECT_EQ(records.substr(records.find("\nfits\t") + 1), "fits\t1\t1\t0\nend\t65\n");
  EXPECT_EQ(result.status, 65);
}

// One picture named for its slot needs no slot after it; one whose name
// gives none is the form PICTURE NN with its slot missing.
TEST_F(FitRoster, OnePicture) {
  const Bytes a = photos::photo(60, 70, 8);
  romkit::write_file(dir / "3f.bmp", a);
  romkit::write_file(dir / "photo.bmp", a);
  const Alone alone = fit_alone("3f.bmp", a, "3F");
  auto result = run({"/fit", "3f.bmp"});
  EXPECT_EQ(result.out, alone.out + "Fitted: 1 picture, 0 refused\n");
  EXPECT_EQ(result.status, 0);
  result = run({"/fit", "photo.bmp"});
  EXPECT_EQ(result.out,
            "ERROR: must specify a picture and a slot: tvn /fit [/png] [/crop X,Y,W,H | /middle] "
            "[/clear X,Y[,TOLERANCE]]... [/clear border[,TOLERANCE]] [/dither] PICTURE NN\n");
  EXPECT_EQ(result.status, 64);
  result = run({"/fit", "/dithr", "3f.bmp"});
  EXPECT_EQ(result.status, 64) << "a mistyped switch: " << result.out;
}

}  // namespace
