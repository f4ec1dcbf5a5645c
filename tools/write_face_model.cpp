// Writes the face detector's model (dlib's frontal face detector, which its
// header keeps compressed) as C++ source: the detector's own serialized bytes,
// ready to be read in a millisecond, where unpacking the compressed form
// takes a fifth of a second. Run by the build on the build machine:
//   write_face_model OUT.cpp
#include <dlib/image_processing/frontal_face_detector.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string model = dlib::get_serialized_frontal_faces();
  std::FILE* out = std::fopen(argv[1], "wb");
  if (out == nullptr) return 1;
  std::fprintf(out, "// Made by tools/write_face_model.cpp from dlib's frontal_face_detector.h.\n"
                    "#include <cstddef>\n\n"
                    "extern const unsigned char face_model[];\nextern const std::size_t face_model_size;\n"
                    "const std::size_t face_model_size = %zu;\nconst unsigned char face_model[] = {",
               model.size());
  for (std::size_t i = 0; i < model.size(); ++i) {
    std::fprintf(out, "%s%u,", i % 24 == 0 ? "\n" : "", static_cast<unsigned char>(model[i]));
  }
  std::fprintf(out, "\n};\n");
  return std::fclose(out) == 0 ? 0 : 1;
}
