// What a file given as the ROM image seems to be when it begins as a picture,
// an archive, a patch or a document does: the one list of those beginnings.
#pragma once

#include <cstddef>
#include <cstdint>

// The number of leading bytes foreign_file_kind looks at, at most.
inline constexpr std::size_t foreign_file_head_size = 32;

// What the first length bytes of a file (fewer than foreign_file_head_size
// when the file is shorter) show it to be, worded for a message ("a PNG
// picture", "a ZIP archive", "an IPS patch" ...), or null when they begin as
// none of those. Pure.
const char* foreign_file_kind(const std::uint8_t* head, std::size_t length);
