#!/usr/bin/env bash
# Runs one fuzz target for a given time; fails on any crash, hang, leak or
# sanitizer report, leaving the reproducer in build-fuzz/artifacts/.
#   bash fuzz/run.sh bitmap|rom SECONDS [JOBS]   (after: cmake --workflow --preset fuzz)
set -euo pipefail
target=$1
seconds=$2
jobs=${3:-1}
root=$(cd "$(dirname "$0")/.." && pwd)
fuzzer=$root/build-fuzz/${target}_fuzzer
case $target in
  bitmap) max_len=8192 ;;
  rom) max_len=16384 ;;
  *) echo "unknown target: $target" >&2; exit 64 ;;
esac
corpus=$root/build-fuzz/corpus-$target  # grows from run to run; the seeds stay in fuzz/corpus
artifacts=$root/build-fuzz/artifacts/$target
logs=$root/build-fuzz/logs-$target  # the parallel workers' fuzz-N.log
mkdir -p "$corpus" "$artifacts" "$logs"
rm -f "$logs"/fuzz-*.log
cd "$logs"
args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$max_len"
      -artifact_prefix="$artifacts/" -print_final_stats=1)
if [ "$jobs" -gt 1 ]; then
  # Parallel workers share the corpus; each stops at the time limit.
  "$fuzzer" "${args[@]}" -jobs="$jobs" -workers="$jobs" "$corpus" "$root/fuzz/corpus/$target"
  ! grep -lE 'ERROR: libFuzzer|ERROR: AddressSanitizer|runtime error|deadly signal|timeout' fuzz-*.log
else
  "$fuzzer" "${args[@]}" "$corpus" "$root/fuzz/corpus/$target"
fi
