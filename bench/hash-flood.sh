#!/usr/bin/env bash
# Hash flooding, whole runs: list-ip-addresses on a timeline of addresses crafted to collide under
# the standard library's unseeded string hash, next to one of as many ordinary addresses (see
# colliding_values.h). With the keyed hash both take about the same time.
# Usage: bench/hash-flood.sh [COUNT] (default 131072); BENCH_BUILD and BENCH_RUNS (default 3) as in
# common.sh; BRENOK_COMPARE=/path/to/brenok also times another build (such as one from before the
# keyed hash) on the same two timelines.
source "$(dirname "$0")/common.sh"
bench_build
COUNT=${1:-131072}
CRAFT="$BENCH_BUILD/bench/craft_colliding_values"
for kind in crafted ordinary; do
  "$CRAFT" "$COUNT" "$kind" | awk '{
    printf "{\"Timestamp\":\"2025-01-01 00:00:00.000 +00:00\",\"RuleTitle\":\"Logon (Network)\",\"Level\":\"info\",";
    printf "\"Computer\":\"WS01\",\"Channel\":\"Sec\",\"EventID\":4624,\"Details\":{\"SrcIP\":\"%s\",\"TgtIP\":\"-\"}}\n", $0
  }' >"$BENCH_TMP/$kind.jsonl"
done
BENCH_BYTES=$(stat -c %s "$BENCH_TMP/crafted.jsonl")
echo "$COUNT distinct addresses per timeline ($BENCH_BYTES bytes)"
for build in "$BRENOK" ${BRENOK_COMPARE:+"$BRENOK_COMPARE"}; do
  echo "build: $build"
  for kind in ordinary crafted; do
    BENCH_RUNS=${BENCH_RUNS:-3} bench_time "list-ip-addresses, $kind" \
      "$build" list-ip-addresses -q -t "$BENCH_TMP/$kind.jsonl" -o "$BENCH_TMP/$kind.txt"
  done
  bench_ratio "list-ip-addresses, ordinary" "list-ip-addresses, crafted"
done
