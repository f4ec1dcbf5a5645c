// Any bytes as a portrait PNG: the PNG reader with its colour mapping, then
// both encoders, as "/insert /png" runs them, and the same file in a dry run.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_portrait_file(data, size, portrait_png);
  return 0;
}
