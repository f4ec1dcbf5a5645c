// Per-portrait cost of the conversions the dump and the insert run 170 times.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "gfx/palette.h"
#include "gfx/tile_codec.h"
#include "workspace/workspace.h"

namespace {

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

void BM_decode_portrait(benchmark::State& state) {
  fill_workspace();
  for (auto _ : state) {
    decode_portrait();
    benchmark::DoNotOptimize(workspace.pixel_block.bytes);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_decode_portrait);

void BM_encode_portrait(benchmark::State& state) {
  fill_workspace();
  for (auto _ : state) {
    encode_portrait();
    benchmark::DoNotOptimize(workspace.tile_block.bytes);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_encode_portrait);

void BM_snes_palette_to_bmp(benchmark::State& state) {
  fill_workspace();
  for (auto _ : state) {
    snes_palette_to_bmp();
    benchmark::DoNotOptimize(workspace.bmp_palette.bytes);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_snes_palette_to_bmp);

void BM_bmp_palette_to_snes(benchmark::State& state) {
  fill_workspace();
  for (auto _ : state) {
    bmp_palette_to_snes();
    benchmark::DoNotOptimize(workspace.snes_palette.bytes);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_bmp_palette_to_snes);

}  // namespace

BENCHMARK_MAIN();
