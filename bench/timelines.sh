#!/usr/bin/env bash
# The timeline-file commands on the 1 GiB timelines (JSONL and CSV forms), next to the reference
# loops and plain copies of the same bytes, in one run:
#   split-json-timeline   against reference parse + the copy
#   split-csv-timeline    against reference count + the copy
#   list-unused-rules     reading the RuleFile column of every row of the CSV timeline
#   list-undetected-evtx  scanning a tree of 100,000 files
# Every split writes about 1 GiB, so each run starts from an empty output directory with the
# earlier writes synced out, and the fastest of BENCH_RUNS runs (default 3) counts.
# Usage: bench/timelines.sh (from anywhere; run it under taskset -c to pin it to a few cores);
# BENCH_BUILD, BENCH_TIMELINE, BENCH_CSV_TIMELINE and BENCH_RUNS may be set.
source "$(dirname "$0")/common.sh"
bench_build
bench_timeline
bench_csv_timeline
RUNS=${BENCH_RUNS:-3}
OUT=$BENCH_TMP/timelines
mkdir -p "$OUT"

# best LABEL OUTPUT COMMAND...: the fastest of RUNS runs, each after OUTPUT was removed, the
# dirty pages of earlier writes were written out (so that no run pays for another's writes) and
# the timeline INPUT was read into the page cache again (the writes may have pushed it out).
best() {
  local label=$1 output=$2 fastest=""
  shift 2
  for _ in $(seq "$RUNS"); do
    rm -rf "$output"
    sync
    cat "$INPUT" >/dev/null
    BENCH_RUNS=1 bench_time "$label" "$@" >/dev/null
    if [ -z "$fastest" ] || awk -v s="${BENCH_SECONDS[$label]}" -v b="$fastest" 'BEGIN { exit !(s < b) }'; then
      fastest=${BENCH_SECONDS[$label]}
      cp "$BENCH_TMP/rss" "$BENCH_TMP/best-rss"
    fi
  done
  BENCH_SECONDS[$label]=$fastest
  awk -v l="$label" -v s="$fastest" -v n="$BENCH_BYTES" -v r="$(tail -n 1 "$BENCH_TMP/best-rss")" \
    'BEGIN { printf "%-46s %7.2f s  %6.3f GB/s  peak RSS %7.1f MiB\n", l ":", s, n / s / 1e9, r / 1024 }'
}

# ratio LABEL BASE...: the summed time of the BASE labels over LABEL's time, in percent.
ratio() {
  local label=$1 sum=0
  shift
  for base in "$@"; do sum=$(awk -v a="$sum" -v b="${BENCH_SECONDS[$base]}" 'BEGIN { print a + b }'); done
  awk -v l="$label" -v s="$sum" -v t="${BENCH_SECONDS[$label]}" -v b="$*" \
    'BEGIN { printf "  %s against %s: %.0f%%\n", l, b, 100 * s / t }'
}

INPUT=$BENCH_TIMELINE
echo "JSONL timeline: $BENCH_TIMELINE ($BENCH_BYTES bytes)"
best "reference parse" "$OUT/none" "$REFERENCE" parse "$BENCH_TIMELINE"
best "copy (dd, 4 MiB blocks)" "$OUT/copy" dd if="$BENCH_TIMELINE" of="$OUT/copy" bs=4M status=none
best "split-json-timeline" "$OUT/json" "$BRENOK" split-json-timeline -q -t "$BENCH_TIMELINE" -o "$OUT/json"
ratio split-json-timeline "reference parse" "copy (dd, 4 MiB blocks)"
echo "  files: $(ls "$OUT/json" | wc -l)"

BENCH_BYTES=$BENCH_CSV_BYTES
INPUT=$BENCH_CSV_TIMELINE
echo "CSV timeline: $BENCH_CSV_TIMELINE ($BENCH_BYTES bytes)"
best "reference count" "$OUT/none" "$REFERENCE" count "$BENCH_CSV_TIMELINE"
best "copy (dd, 4 MiB blocks)" "$OUT/copy" dd if="$BENCH_CSV_TIMELINE" of="$OUT/copy" bs=4M status=none
# A copy into 42 files, line by line in turn, as the split writes: GNU split, no CSV reading.
best "copy by lines into 42 files (split -n r/42)" "$OUT/copy" \
  bash -c "mkdir '$OUT/copy' && split -n r/42 '$BENCH_CSV_TIMELINE' '$OUT/copy/part-'"
best "split-csv-timeline" "$OUT/csv" "$BRENOK" split-csv-timeline -q -t "$BENCH_CSV_TIMELINE" -o "$OUT/csv"
best "split-csv-timeline -m" "$OUT/csv" "$BRENOK" split-csv-timeline -q -m -t "$BENCH_CSV_TIMELINE" -o "$OUT/csv"
ratio split-csv-timeline "reference count" "copy (dd, 4 MiB blocks)"
ratio split-csv-timeline "reference count" "copy by lines into 42 files (split -n r/42)"
echo "  files: $(ls "$OUT/csv" | wc -l)"

# The RuleFile column of every row against a rules tree that it does not name.
mkdir -p "$OUT/rules"
(cd "$OUT/rules" && seq -f "rule-%g.yml" 1000 | xargs touch)
best "list-unused-rules" "$OUT/unused.txt" "$BRENOK" list-unused-rules -q -t "$BENCH_CSV_TIMELINE" \
  -r "$OUT/rules" -o "$OUT/unused.txt"

# A tree of 100,000 .evtx files in 100 directories, against a CSV timeline of one row.
mkdir -p "$OUT/evtx"
(cd "$OUT/evtx" && for d in $(seq 100); do
  mkdir "d$d" && (cd "d$d" && seq -f "log-$d-%g.evtx" 1000 | xargs touch)
done)
printf '"Computer","EvtxFile"\r\n"PC","d1/log-1-1.evtx"\r\n' >"$OUT/one.csv"
BENCH_BYTES=$(stat -c %s "$OUT/one.csv")
INPUT=$OUT/one.csv
best "list-undetected-evtx (100,000 files)" "$OUT/undetected.txt" "$BRENOK" list-undetected-evtx -q \
  -t "$OUT/one.csv" -e "$OUT/evtx" -o "$OUT/undetected.txt"
echo "  $(grep -c . "$OUT/undetected.txt") undetected names listed"
