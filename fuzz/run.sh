#!/usr/bin/env bash
# Runs one fuzz target for a given time; fails on any crash, hang, leak or
# sanitizer report, leaving the reproducer in build-fuzz/artifacts/.
#   bash fuzz/run.sh bitmap|png|rom|picture SECONDS [JOBS]   (after: cmake --workflow --preset fuzz)
set -euo pipefail
target=$1
seconds=$2
jobs=${3:-1}
root=$(cd "$(dirname "$0")/.." && pwd)
fuzzer=$root/build-fuzz/${target}_fuzzer
case $target in
  bitmap) max_len=12288 ;;  # past the reader's one read of 8 KB
  png) max_len=24576 ;;
  rom) max_len=16384 ;;
  picture) max_len=65536 ;;  # past a JPEG's first read of 64 KB
  *) echo "unknown target: $target" >&2; exit 64 ;;
esac
corpus=$root/build-fuzz/corpus-$target  # grows from run to run; the seeds stay in fuzz/corpus
artifacts=$root/build-fuzz/artifacts/$target
logs=$root/build-fuzz/logs-$target  # the parallel workers' fuzz-N.log
mkdir -p "$corpus" "$artifacts" "$logs"
rm -f "$logs"/fuzz-*.log "$artifacts"/crash-* "$artifacts"/leak-* "$artifacts"/timeout-* "$artifacts"/oom-*
cd "$logs"
# An input that takes over a second natively is a fault: the readers' bounds
# keep any input of max_len bytes well within it (docs/fit.md, "Bounds").
# The fuzz build runs about four times slower than the release (the worst seed
# 0.19 s against 0.05 s), so two seconds here is half a second natively: it
# catches such an input with room for a busy machine's scheduling.
args=(-max_total_time="$seconds" -timeout=2 -rss_limit_mb=2048 -max_len="$max_len"
      -artifact_prefix="$artifacts/" -print_final_stats=1)
status=0
if [ "$jobs" -gt 1 ]; then
  # Parallel workers share the corpus and log to fuzz-N.log; each stops at the time limit.
  "$fuzzer" "${args[@]}" -jobs="$jobs" -workers="$jobs" "$corpus" "$root/fuzz/corpus/$target" || status=$?
  if grep -lE 'ERROR: (libFuzzer|AddressSanitizer|LeakSanitizer)|runtime error:|deadly signal' fuzz-*.log; then status=1; fi
  grep -h 'stat::number_of_executed_units' fuzz-*.log | awk '{n += $2} END {print "executions, all workers:", n}'
else
  "$fuzzer" "${args[@]}" "$corpus" "$root/fuzz/corpus/$target" || status=$?
fi
if ls "$artifacts" | grep -qE '^(crash|leak|timeout|oom)-'; then
  echo "fuzzing found an input that fails; see $artifacts" >&2
  status=1
fi
exit "$status"
