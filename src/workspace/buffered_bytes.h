// Bytes gathered in one of the workspace's fixed buffers and written out a
// buffer at a time: the console text and a portrait file being written.
#pragma once

#include <cstddef>
#include <cstring>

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
