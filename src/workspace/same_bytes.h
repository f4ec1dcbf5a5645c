// Whether two runs of bytes are equal, in a plain loop the compiler widens:
// the C library's memcmp may go a byte at a time (musl's does), and the dump
// and the insert compare thousands of bytes a portrait.
#pragma once

#include <cstddef>
#include <cstdint>

inline bool same_bytes(const void* a, const void* b, std::size_t count) {
  const auto* x = static_cast<const std::uint8_t*>(a);
  const auto* y = static_cast<const std::uint8_t*>(b);
  std::uint8_t differ = 0;  // a byte, as the bytes compared: 16 of them an instruction
  for (std::size_t i = 0; i < count; ++i) differ = static_cast<std::uint8_t>(differ | (x[i] ^ y[i]));
  return differ == 0;
}
