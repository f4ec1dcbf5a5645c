#include "fit/face_finder.h"

#include <dlib/image_processing/frontal_face_detector.h>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

// The model, the detector's serialized form (made by tools/write_face_model.cpp).
extern const unsigned char face_model[];
extern const std::size_t face_model_size;

namespace {

// The workspace's grey copy as an image dlib reads in place (its generic
// image interface, found beside the type).
struct GreyView {
  const std::uint8_t* pixels;
  long rows, columns;
};
long num_rows(const GreyView& image) { return image.rows; }
long num_columns(const GreyView& image) { return image.columns; }
const void* image_data(const GreyView& image) { return image.pixels; }
long width_step(const GreyView& image) { return image.columns; }

}  // namespace

namespace dlib {
template <>
struct image_traits<GreyView> {
  using pixel_type = unsigned char;
};
}  // namespace dlib

namespace {

// Read once a process (the page's worker runs many fits in one).
dlib::frontal_face_detector* detector() {
  static dlib::frontal_face_detector* loaded = [] {
    auto* made = new dlib::frontal_face_detector;
    std::istringstream in(std::string(reinterpret_cast<const char*>(face_model), face_model_size));
    dlib::deserialize(*made, in);
    return made;
  }();
  return loaded;
}

}  // namespace

int find_faces(const std::uint8_t* grey, int width, int height, int largest[4]) {
  largest[0] = largest[1] = largest[2] = largest[3] = 0;
  std::vector<dlib::rectangle> faces;
  try {
    const GreyView view{grey, height, width};
    faces = (*detector())(view);
  } catch (const std::exception&) {
    return 0;  // nothing found: the fit frames the picture as it would without a face
  }
  long best_area = -1;
  for (const dlib::rectangle& face : faces) {  // the first of equal ones, in the detector's order
    if (static_cast<long>(face.area()) <= best_area) continue;
    best_area = static_cast<long>(face.area());
    largest[0] = static_cast<int>(face.left()), largest[1] = static_cast<int>(face.top());
    largest[2] = static_cast<int>(face.width()), largest[3] = static_cast<int>(face.height());
  }
  return static_cast<int>(faces.size());
}
