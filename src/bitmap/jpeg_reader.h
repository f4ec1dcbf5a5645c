// A JPEG picture for a fit (bitmap/picture_reader.h), decoded with
// libjpeg-turbo a row at a time.
#pragma once

// The file is open and its first bytes loaded. Decodes it to RGB (a grey
// one too; a CMYK or YCCK one as browsers show Adobe's inverted CMYK), rows
// handed to the fit's scale as they come, through the orientation its first
// Exif segment gives (the tag of a phone's photo: which way is up). Refused
// (65), naming the file and why: a damaged or cut-short JPEG, one that
// libjpeg-turbo warns about, one past a bound (bitmap/picture_bounds.h: its
// pixels, its coefficients' memory, its scans' work); out of memory said as
// such. Of the markers only that Exif segment is kept, in a buffer of its
// own (64 KB); libjpeg-turbo takes the rest of its memory from the heap.
void read_picture_jpeg(const char* path);

// Frees the decoder, if any: on the way out of a failure. Harmless when there
// is none.
void end_jpeg_codec();

// The orientation (1 to 8, 1 when there is none or it is not one of those)
// an Exif block gives: bytes is the APP1 segment's payload, "Exif\0\0" first.
int exif_orientation(const unsigned char* bytes, unsigned long size);
