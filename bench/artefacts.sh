#!/usr/bin/env bash
# extract-scriptblocks and timeline-partition-diagnostic on the 1 GiB timeline, timed against the
# reference parse loop and jq pipelines that select the same events, then extract-scriptblocks on
# a timeline made of script blocks only, to show that memory follows the unfinished blocks rather
# than the script text of the whole file.
# Usage: bench/artefacts.sh (from anywhere); BENCH_BUILD, BENCH_TIMELINE, BENCH_RUNS (default 3)
# and SKIP_JQ=1 as in common.sh.
source "$(dirname "$0")/common.sh"
bench_build
bench_timeline
RUNS=${BENCH_RUNS:-3}
OUT=$BENCH_TMP/results
mkdir -p "$OUT"

echo "extract-scriptblocks and timeline-partition-diagnostic on $BENCH_TIMELINE ($BENCH_BYTES bytes)"
BENCH_RUNS=$RUNS bench_time "reference parse" "$REFERENCE" parse "$BENCH_TIMELINE"
# Each run writes into a new directory; then once more into the same one, which replaces every file.
BENCH_RUNS=$RUNS bench_time "extract-scriptblocks" bash -c "exec '$BRENOK' extract-scriptblocks -q \
  -t '$BENCH_TIMELINE' -o \$(mktemp -d -p '$OUT')"
tail -n 4 "$BENCH_TMP/out"
"$BRENOK" extract-scriptblocks -q -t "$BENCH_TIMELINE" -o "$OUT/scripts" >/dev/null
BENCH_RUNS=$RUNS bench_time "extract-scriptblocks (rewriting its files)" "$BRENOK" extract-scriptblocks -q \
  -t "$BENCH_TIMELINE" -o "$OUT/scripts"
echo "script files: $(find "$OUT/scripts" -name '*.txt' | wc -l), summary lines: $(wc -l <"$OUT/scripts/summary.csv")"
bench_ratio "extract-scriptblocks" "reference parse"
if [ "${SKIP_JQ:-0}" != 1 ]; then
  bench_time "jq 4104 low+ parts" bash -c "jq -r 'select(.EventID == 4104
    and (.Level == \"low\" or .Level == \"med\" or .Level == \"high\" or .Level == \"crit\"))
    | [.Timestamp, .Computer, .RuleTitle, .Details.ScriptBlock, .ExtraFieldInfo.ScriptBlockId,
       .ExtraFieldInfo.MessageNumber, .ExtraFieldInfo.MessageTotal, .ExtraFieldInfo.Path] | @tsv' \
    '$BENCH_TIMELINE' >'$OUT/jq-parts.tsv'"
  echo "jq parts: $(wc -l <"$OUT/jq-parts.tsv")"
  bench_ratio "extract-scriptblocks" "jq 4104 low+ parts"
fi

BENCH_RUNS=$RUNS bench_time "timeline-partition-diagnostic -o" "$BRENOK" timeline-partition-diagnostic -q \
  -t "$BENCH_TIMELINE" -o "$OUT/partitions.csv"
bench_ratio "timeline-partition-diagnostic -o" "reference parse"
if [ "${SKIP_JQ:-0}" != 1 ]; then
  bench_time "jq 1006 rows" bash -c "jq -r 'select(.EventID == 1006 and .Channel == \"MS-Win-Partition/Diagnostic\")
    | [.Timestamp, .Computer, .Details.Manufacturer, .Details.Model, .Details.Revision, .Details.SerialNumber,
       .ExtraFieldInfo.PartitionStyle, .ExtraFieldInfo.Vbr0, .ExtraFieldInfo.Vbr1, .ExtraFieldInfo.Vbr2,
       .ExtraFieldInfo.Vbr3] | @csv' '$BENCH_TIMELINE' >'$OUT/jq-partitions.csv'"
  wc -l "$OUT/partitions.csv" "$OUT/jq-partitions.csv"
  bench_ratio "timeline-partition-diagnostic -o" "jq 1006 rows"
fi

# 256 MiB of script text in 16,384 finished blocks of four 4 KiB parts each, one block after the
# other: a run that kept every text would hold all of it.
BLOCKS=$BENCH_TMP/blocks.jsonl
awk 'BEGIN {
  text = sprintf("%4096s", ""); gsub(/ /, "x", text)
  for (b = 0; b < 16384; b++) for (n = 1; n <= 4; n++)
    printf "{\"Timestamp\":\"2025-01-01 00:00:00.000 +00:00\",\"Computer\":\"WS01\",\"Channel\":\"PwSh\",\"EventID\":4104,\"Level\":\"high\",\"RuleTitle\":\"PwSh Scriptblock\",\"Details\":{\"ScriptBlock\":\"%d-%d %s\"},\"ExtraFieldInfo\":{\"ScriptBlockId\":\"block-%d\",\"MessageNumber\":%d,\"MessageTotal\":4,\"Path\":\"p\"}}\n", b, n, text, b, n
}' >"$BLOCKS"
BENCH_BYTES=$(stat -c %s "$BLOCKS")
echo "extract-scriptblocks on $BENCH_BYTES bytes of finished script blocks"
BENCH_RUNS=$RUNS bench_time "extract-scriptblocks (script blocks only)" "$BRENOK" extract-scriptblocks -q \
  -t "$BLOCKS" -o "$OUT/blocks"
