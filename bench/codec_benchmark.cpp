// Per-portrait cost of the conversions the dump and the insert run 170 times.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "gfx/palette.h"
#include "gfx/tile_codec.h"
#include "workspace/workspace.h"

namespace {

// The seed is fixed and one sequence runs on through the four buffers, so repeated runs time the
// same bytes. Each byte is bits 16 to 23 of the state, because the low bits of such a generator
// repeat after few steps; the first is 0xDC. Pixels therefore take values up to 255, not only
// palette entries.
void fill_workspace() {
  std::uint32_t state = 12345;
  auto next = [&] {
    state = state * 1103515245u + 12345u;
    return static_cast<std::uint8_t>(state >> 16);
  };
  for (auto& b : workspace.tile_block.bytes) b = next();
  for (auto& b : workspace.pixel_block.bytes) b = next();
  for (auto& b : workspace.snes_palette.bytes) b = next();
  for (auto& b : workspace.bmp_palette.bytes) b = next();
}

// Times one conversion, which reads one workspace buffer and overwrites output.
void time_conversion(benchmark::State& state, void (*convert)(), void* output) {
  // Filled before the loop, so the filling is not timed.
  fill_workspace();
  for (auto _ : state) {
    convert();
    // Marks the pointer as used, so that ClobberMemory makes the compiler treat the stores behind
    // it as read and keep them.
    benchmark::DoNotOptimize(output);
    benchmark::ClobberMemory();
  }
}

BENCHMARK_CAPTURE(time_conversion, decode_portrait, decode_portrait, workspace.pixel_block.bytes);
BENCHMARK_CAPTURE(time_conversion, encode_portrait, encode_portrait, workspace.tile_block.bytes);
// Each form of the tile codec this processor runs.
void time_form(benchmark::State& state, TileCodecForm form, bool decode) {
  // Must precede the loop: a form that cannot run here is reported as skipped and never called.
  if (!tile_codec_form_runs(form)) {
    state.SkipWithError("this processor or build does not run the form");
    return;
  }
  fill_workspace();
  for (auto _ : state) {
    if (decode) {
      decode_tiles_as(form, workspace.tile_block.bytes, workspace.pixel_block.bytes);
    } else {
      encode_tiles_as(form, workspace.pixel_block.bytes, workspace.tile_block.bytes);
    }
    benchmark::ClobberMemory();
  }
}

BENCHMARK_CAPTURE(time_form, decode_portable, codec_portable, true);
BENCHMARK_CAPTURE(time_form, decode_avx2, codec_avx2, true);
BENCHMARK_CAPTURE(time_form, encode_portable, codec_portable, false);
BENCHMARK_CAPTURE(time_form, encode_sse2, codec_sse2, false);
BENCHMARK_CAPTURE(time_form, encode_avx2, codec_avx2, false);
BENCHMARK_CAPTURE(time_conversion, snes_palette_to_bmp, snes_palette_to_bmp, workspace.bmp_palette.bytes);
BENCHMARK_CAPTURE(time_conversion, bmp_palette_to_snes, bmp_palette_to_snes, workspace.snes_palette.bytes);

}  // namespace

// Outside the namespace, because it defines the program's main.
BENCHMARK_MAIN();
