#!/usr/bin/env bash
# Times a whole "/dump" of the sample image against plain copying of the same
# bytes (the bitmaps the dump wrote), RUNS times each, output redirected.
#   bash bench/time_dump.sh [RUNS]     (after: cmake --workflow --preset demo)
set -euo pipefail
runs=${1:-50}
root=$(cd "$(dirname "$0")/.." && pwd)
tvn=$root/build/tvn
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$root/build/make_sample_rom" "$work/rom_name.sfc" >/dev/null
cd "$work"
"$tvn" /dump rom_name.sfc >/dev/null

start=$(date +%s.%N)
for _ in $(seq "$runs"); do "$tvn" /dump rom_name.sfc >/dev/null; done
replace=$(echo "($(date +%s.%N) - $start) / $runs * 1000" | bc -l)

start=$(date +%s.%N)
for _ in $(seq "$runs"); do rm -rf portraits && "$tvn" /dump rom_name.sfc >/dev/null; done
dump=$(echo "($(date +%s.%N) - $start) / $runs * 1000" | bc -l)

start=$(date +%s.%N)
for _ in $(seq "$runs"); do rm -rf copy && cp -r portraits copy; done
copy=$(echo "($(date +%s.%N) - $start) / $runs * 1000" | bc -l)

printf 'dump of %d portraits into a fresh folder: %.2f ms per run\n' "$(ls portraits | wc -l)" "$dump"
printf 'dump replacing the files of an earlier dump: %.2f ms per run\n' "$replace"
printf 'cp -r of the same bitmaps: %.2f ms per run\n' "$copy"
