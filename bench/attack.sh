#!/usr/bin/env bash
# Throughput and peak memory of ttp-summary and ttp-visualize on the 1 GiB timeline, next to the
# simdjson reference parse loop and jq pipelines that extract the same tags, in one run; then both
# commands again on the first 64 MiB of the timeline, to show how their memory depends on its size.
# Usage: bench/attack.sh (from anywhere; run it under taskset -c to pin it to a few cores);
# BENCH_BUILD, BENCH_TIMELINE and BENCH_RUNS (runs of each brenok command and of the reference loop,
# the fastest counts; default 3) may be set, and SKIP_JQ=1 leaves out the (slow) jq pipelines.
source "$(dirname "$0")/common.sh"
bench_build
bench_timeline
OUT=$BENCH_TMP/attack
mkdir -p "$OUT"
# ttp-summary reads its lookup data from the working directory.
cp "$BENCH_ROOT/data/mitre-attack.json" "$OUT/"
cd "$OUT"

# The tags each command reads: per computer for the summary (records with a Computer and a
# MitreTags array), every element for the layer. jq does not resolve or order them.
JQ_SUMMARY='select(has("Computer") and (.MitreTags | type) == "array") | .Computer as $c | .MitreTags[]
  | [($c | if type == "string" then . else "" end), (if type == "string" then . else "" end)] | @tsv'
JQ_LAYER='.MitreTags | select(type == "array") | .[] | {color: "#fd8d3c", techniqueID: (if type == "string" then . else "" end)}'

echo "timeline: $BENCH_TIMELINE ($BENCH_BYTES bytes)"
runs=${BENCH_RUNS:-3}
BENCH_RUNS=$runs bench_time "reference parse" "$REFERENCE" parse "$BENCH_TIMELINE"
BENCH_RUNS=$runs bench_time ttp-summary "$BRENOK" ttp-summary -q -t "$BENCH_TIMELINE" -o "$OUT/summary.csv"
BENCH_RUNS=$runs bench_time ttp-visualize "$BRENOK" ttp-visualize -q -t "$BENCH_TIMELINE" -o "$OUT/layer.json"
bench_ratio ttp-summary "reference parse"
bench_ratio ttp-visualize "reference parse"
echo "summary rows: $(($(wc -l <"$OUT/summary.csv") - 1)), layer techniques: $(grep -c techniqueID "$OUT/layer.json")"
if [ "${SKIP_JQ:-0}" != 1 ]; then
  bench_time "jq summary tags | sort | uniq -c" bash -c "jq -r '$JQ_SUMMARY' '$BENCH_TIMELINE' | LC_ALL=C sort | uniq -c >'$OUT/jq-summary.txt'"
  bench_time "jq layer techniques" bash -c "jq -c '$JQ_LAYER' '$BENCH_TIMELINE' >'$OUT/jq-layer.txt'"
  bench_ratio ttp-summary "jq summary tags | sort | uniq -c"
  bench_ratio ttp-visualize "jq layer techniques"
  echo "layer techniques: brenok $(grep -c techniqueID "$OUT/layer.json"), jq $(wc -l <"$OUT/jq-layer.txt")"
fi

# Memory against the timeline's size: the same commands on its first 64 MiB (whole lines).
head -c $((64 << 20)) "$BENCH_TIMELINE" | sed '$d' >"$OUT/small.jsonl"
full=$BENCH_BYTES
BENCH_BYTES=$(stat -c %s "$OUT/small.jsonl")
echo "first 64 MiB: $BENCH_BYTES bytes"
bench_time "ttp-summary (64 MiB)" "$BRENOK" ttp-summary -q -t "$OUT/small.jsonl" -o "$OUT/summary-small.csv"
bench_time "ttp-visualize (64 MiB)" "$BRENOK" ttp-visualize -q -t "$OUT/small.jsonl" -o "$OUT/layer-small.json"
BENCH_BYTES=$full
cd /
rm -rf "$BENCH_TMP"
