// The faces in a picture, for the fit's framing: dlib's frontal face
// detector (histograms of oriented gradients, with its trained model), run on
// a grey copy of the picture reduced to at most face_copy_side_limit a side.
// It finds faces looking towards the camera, about 80 pixels of the copy
// across or larger.
#pragma once

#include <cstdint>

// grey: width x height pixels, top row first. Returns how many faces were
// found (0 when none, or when the detector fails) and sets largest to the
// largest one's box (x, y, width, height; it may reach a little past the
// picture's edges).
int find_faces(const std::uint8_t* grey, int width, int height, int largest[4]);
