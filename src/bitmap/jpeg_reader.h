// A JPEG picture for a fit (bitmap/picture_reader.h), decoded with
// libjpeg-turbo a row at a time.
#pragma once

// The file is open and its first bytes loaded. Decodes it to RGB (a
// grey one too), rows handed to the fit's scale as they come, through the
// orientation its Exif block gives (the tag of a phone's photo: which way is
// up). Refused (65), naming the file and why: a damaged or cut-short JPEG, a
// CMYK one. libjpeg-turbo takes its memory from the C library's heap, a few
// hundred KB for a baseline picture, more for a progressive one (its
// coefficients: about 6 bytes a pixel; refused beyond 400 MB).
void read_picture_jpeg(const char* path);

// Frees the decoder, if any: on the way out of a failure. Harmless when there
// is none.
void end_jpeg_codec();

// The orientation (1 to 8, 1 when there is none or it is not one of those)
// an Exif block gives: bytes is the APP1 segment's payload, "Exif\0\0" first.
int exif_orientation(const unsigned char* bytes, unsigned long size);
