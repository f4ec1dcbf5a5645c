// Bytes gathered in one of the workspace's fixed buffers and written out a
// buffer at a time: the console text, a portrait file and a staged file being
// written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/platform.h"

// Appends count bytes to buffer (capacity bytes, used of them taken), calling
// write_out() whenever it is full; write_out must leave used at 0.
template <typename WriteOut>
void append_buffered(void* buffer, std::size_t capacity, std::size_t& used, const void* bytes, std::size_t count,
                     WriteOut write_out) {
  auto* to = static_cast<unsigned char*>(buffer);
  const auto* from = static_cast<const unsigned char*>(bytes);
  while (count > 0) {
    if (used == capacity) write_out();
    const std::size_t part = count < capacity - used ? count : capacity - used;
    std::memcpy(to + used, from, part);
    used += part;
    from += part;
    count -= part;
  }
}

// Writes the used bytes of buffer to file at written, one positioned write,
// and moves written past them; a write that fails sets failed. Leaves used 0.
inline void write_out_at(FileHandle file, std::int64_t& written, const void* buffer, std::size_t& used,
                         bool& failed) {
  if (used == 0) return;
  if (!platform_write_at(file, written, buffer, used)) failed = true;
  written += static_cast<std::int64_t>(used);
  used = 0;
}
