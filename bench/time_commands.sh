#!/usr/bin/env bash
# Times whole "/dump" and "/insert" runs of the sample image against
# bench/io_floor, which makes the same file calls (standard output's included)
# with no conversion, each over the one format's files a dump leaves; their
# "/png" forms (over the PNG files) against the BMP forms; both commands with
# both formats' files there (every slot's other-format file read) against the
# floor making those reads too; and the floor against itself without the
# calls of the tool's safety checks: RUNS
# interleaved runs of each (21 at least), output redirected, median wall
# time, and the ratios. Also the peak resident memory of each command.
#   bash bench/time_commands.sh [RUNS] [static|shared]
# Builds what it needs in build-bench-static/ (Release, linked as the release
# preset links the tool: statically against musl, libpng, zlib and
# libjpeg-turbo from their sources in build-deps/, with the sample maker from a native build beside
# it; "shared": with the system's glibc and shared libpng and zlib, in
# build-bench/). The floor is linked as the tool is.
set -euo pipefail
runs=${1:-21}
link=${2:-static}
root=$(cd "$(dirname "$0")/.." && pwd)
case $link in
  static) bench=$root/build-bench-static
          settings=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/musl-x86_64.cmake" -DTVN_STATIC=ON
                    -DTVN_LIBPNG_SOURCE="$root/build-deps/libpng" -DTVN_ZLIB_SOURCE="$root/build-deps/zlib"
                    -DTVN_LIBJPEG_SOURCE="$root/build-deps/libjpeg-turbo") ;;
  shared) bench=$root/build-bench settings=(-DTVN_STATIC=OFF) ;;
  *) echo "link: static or shared" >&2; exit 64 ;;
esac
cmake -S "$root" -B "$bench" -DCMAKE_BUILD_TYPE=Release -DTVN_BUILD_BENCHMARKS=ON -DTVN_BUILD_TESTS=OFF \
  "${settings[@]}" >/dev/null
cmake --build "$bench" --target tvn io_floor >/dev/null
# The sample maker is a native program whatever the tool is linked against.
cmake -S "$root" -B "$bench/native" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$bench/native" --target make_sample_rom >/dev/null
tvn=${TVN:-$bench/tvn}  # TVN=path/to/tvn times another build against the same floor
floor=$bench/io_floor
# On tmpfs where there is one: on a disk filesystem the dump's time is the
# filesystem writing back each file at its close, not the tool.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then work=$(mktemp -d /dev/shm/tvn-bench-XXXXXX); else work=$(mktemp -d); fi
trap 'rm -rf "$work"' EXIT
# As shipped: the release archives hold the tool stripped of its symbols
# (tools/make_dist.sh). Both programs are timed stripped, from copies beside
# the build, on its disk as a user's tool is: run from tmpfs, a program's code
# is mapped a page a fault, where a disk's file system maps the pages around
# each fault too.
strip -o "$bench/tvn-stripped" "$tvn"
strip -o "$bench/io_floor-stripped" "$floor"
tvn=$bench/tvn-stripped
floor=$bench/io_floor-stripped
# A folder for each case, each side its own: the round trip as a user makes
# it (the sample dumped once, in the one format: "tool" and "floor" hold the
# BMP files, "png" the PNG files), and both formats' files side by side
# ("both-tool", "both-floor": a BMP and a PNG dump, so that every slot's
# other-format file is there and read).
for side in tool floor png both-tool both-floor; do
  mkdir "$work/$side"
  (cd "$work/$side" && "$bench/native/make_sample_rom" rom_name.sfc >/dev/null &&
    case $side in
      png) "$tvn" /dump /png rom_name.sfc >/dev/null ;;
      both-*) "$tvn" /dump rom_name.sfc >/dev/null && "$tvn" /dump /png rom_name.sfc >/dev/null ;;
      *) "$tvn" /dump rom_name.sfc >/dev/null ;;
    esac)
done

# Microseconds one command takes, run in the folder of its side.
time_one() {
  local side=$1
  shift
  cd "$work/$side"
  local start=$EPOCHREALTIME
  "$@" >/dev/null
  local end=$EPOCHREALTIME
  echo $(( (${end/./} - ${start/./}) ))
}

declare -A samples
commands=(dump insert)
# Each pair runs back to back, the tool first in every other round, so that
# neither side always follows the other's writes.
for run in $(seq "$runs"); do
  for command in "${commands[@]}"; do
    samples[png_$command]+="$(time_one png "$tvn" "/$command" /png rom_name.sfc) "
    samples[bare_$command]+="$(time_one floor "$floor" "$command" rom_name.sfc bare) "
    if (( run % 2 )); then
      samples[tool_$command]+="$(time_one tool "$tvn" "/$command" rom_name.sfc) "
      samples[floor_$command]+="$(time_one floor "$floor" "$command" rom_name.sfc) "
      samples[both_$command]+="$(time_one both-tool "$tvn" "/$command" rom_name.sfc) "
      samples[both_floor_$command]+="$(time_one both-floor "$floor" "$command" rom_name.sfc) "
    else
      samples[floor_$command]+="$(time_one floor "$floor" "$command" rom_name.sfc) "
      samples[tool_$command]+="$(time_one tool "$tvn" "/$command" rom_name.sfc) "
      samples[both_floor_$command]+="$(time_one both-floor "$floor" "$command" rom_name.sfc) "
      samples[both_$command]+="$(time_one both-tool "$tvn" "/$command" rom_name.sfc) "
    fi
  done
done

median() { tr ' ' '\n' | grep -v '^$' | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
peak_kib() {
  local side=$1
  shift
  (cd "$work/$side" && /usr/bin/time -f %M "$tvn" "$@" rom_name.sfc 2>&1 >/dev/null | tail -1)
}

printf '%-13s %10s %10s %7s %14s\n' command "tool (us)" "vs (us)" ratio "peak RSS (KiB)"
for command in "${commands[@]}"; do
  tool=$(echo "${samples[tool_$command]}" | median)
  floor_time=$(echo "${samples[floor_$command]}" | median)
  png=$(echo "${samples[png_$command]}" | median)
  printf '%-13s %10d %10d %7.3f %14s   (vs the file-I/O floor)\n' "/$command" "$tool" "$floor_time" \
    "$(echo "$tool / $floor_time" | bc -l)" "$(peak_kib tool "/$command")"
  printf '%-13s %10d %10d %7.3f %14s   (vs /%s with BMP files)\n' "/$command /png" "$png" "$tool" \
    "$(echo "$png / $tool" | bc -l)" "$(peak_kib png "/$command" /png)" "$command"
  both=$(echo "${samples[both_$command]}" | median)
  both_floor=$(echo "${samples[both_floor_$command]}" | median)
  printf '%-13s %10d %10d %7.3f %14s   (both formats'"'"' files there, vs the floor reading the PNGs too)\n' \
    "/$command both" "$both" "$both_floor" "$(echo "$both / $both_floor" | bc -l)" "$(peak_kib both-tool "/$command")"
  bare=$(echo "${samples[bare_$command]}" | median)
  printf '%-13s %10d %10d %7.3f %14s   (the floor vs the floor without the checks'"'"' stat and fstat)\n' \
    "$command checks" "$floor_time" "$bare" "$(echo "$floor_time / $bare" | bc -l)" ""
done
echo "$link build; median of $runs interleaved runs each, $(ls "$work/tool/portraits" | grep -c bmp) portraits, in $(df --output=fstype "$work" | tail -1) $work"
