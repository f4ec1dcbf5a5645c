// Per-portrait cost of the conversions the dump and the insert run 170 times.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "gfx/palette.h"
#include "gfx/tile_codec.h"
#include "workspace/workspace.h"

namespace {

// The seed is fixed, so each call writes the same bytes and runs stay comparable; the state
// carries on from buffer to buffer, so they don't all start alike.
void fill_workspace() {
  std::uint32_t state = 12345;
  auto next = [&] {
    state = state * 1103515245u + 12345u;
    // Bits 16 to 23 are taken because the low bits of this generator repeat quickly: bit 0 merely
    // alternates.
    return static_cast<std::uint8_t>(state >> 16);
  };
  for (auto& b : workspace.tile_block.bytes) b = next();
  for (auto& b : workspace.pixel_block.bytes) b = next();
  for (auto& b : workspace.snes_palette.bytes) b = next();
  for (auto& b : workspace.bmp_palette.bytes) b = next();
}

// Times one conversion, which reads one workspace buffer and overwrites output.
void time_conversion(benchmark::State& state, void (*convert)(), void* output) {
  // Refilled before the timed loop, so no conversion starts from what an earlier benchmark left,
  // and the filling isn't measured.
  fill_workspace();
  for (auto _ : state) {
    convert();
    benchmark::DoNotOptimize(output);
    // Makes the compiler treat the stores as observed, so repeated identical conversions aren't
    // dropped.
    benchmark::ClobberMemory();
  }
}

BENCHMARK_CAPTURE(time_conversion, decode_portrait, decode_portrait, workspace.pixel_block.bytes);
BENCHMARK_CAPTURE(time_conversion, encode_portrait, encode_portrait, workspace.tile_block.bytes);
BENCHMARK_CAPTURE(time_conversion, snes_palette_to_bmp, snes_palette_to_bmp, workspace.bmp_palette.bytes);
BENCHMARK_CAPTURE(time_conversion, bmp_palette_to_snes, bmp_palette_to_snes, workspace.snes_palette.bytes);

}  // namespace

BENCHMARK_MAIN();
