// Any bytes as a picture to fit: the readers (PNG, JPEG, BMP) through the
// crop and scale, the colours and the portrait file's writer, as "/fit" runs
// them. A picture taken must give a file the insert takes, and the first
// byte chooses a crop and a background fill, so that those paths run too.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>

#include "bitmap/portrait_file.h"
#include "commands/fit.h"
#include "fuzz_support.h"

namespace {

std::uint8_t choice = 0;

void fit_it(const char* path) {
  FitRequest& r = workspace.fit_request;
  if ((choice & 1) != 0) r.crop_given = true, r.crop[0] = 1, r.crop[1] = 1, r.crop[2] = 1 + choice / 4, r.crop[3] = 2;
  if ((choice & 2) != 0) r.clear_given = true, r.clear_count = 1, r.clear[0] = {1, 1, choice / 3};
  if ((choice & 8) != 0) r.clear_given = true, r.clear_border = true, r.border_tolerance = choice / 3;
  r.dither = (choice & 4) != 0;
  fit_picture(path, 0);
}

void read_it(const char* path) { (void)read_portrait_file(path); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  enter_scratch_folder();
  mkdir("portraits", 0777);
  (void)remove("portraits/00.bmp");
  write_whole_file("picture", data, size);
  choice = size > 0 ? data[size - 1] : 0;
  const int status = run_command(fit_it, "picture");
  // Taken, refused as data, or (a crop or a point outside it) as a command line.
  if (status != -1 && status != 65 && status != 64) __builtin_trap();
  if (status == -1 && run_command(read_it, "portraits/00.bmp") != -1) __builtin_trap();
  return 0;
}
