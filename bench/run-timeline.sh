#!/usr/bin/env bash
# The line count and the read-and-parse pass against the reference loops, in one run.
source "$(dirname "$0")/common.sh"
bench_build
bench_timeline
BENCH_RUNS=${BENCH_RUNS:-3}
for block in 65536 262144 4194304; do
  bench_time "reference count (block $block)" "$REFERENCE" count "$BENCH_TIMELINE" "$block"
done
bench_time "reference parse (4 MiB)" "$REFERENCE" parse "$BENCH_TIMELINE"
BRENOK_BENCH_TIMELINE=$BENCH_TIMELINE "$BENCH_BUILD/bench/bench_timeline" --benchmark_counters_tabular=true
/usr/bin/time -f 'bench_timeline peak RSS %M KiB' env BRENOK_BENCH_TIMELINE=$BENCH_TIMELINE \
  "$BENCH_BUILD/bench/bench_timeline" --benchmark_filter=readAndParse 2>&1 >/dev/null | tail -n 1
