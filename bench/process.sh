#!/usr/bin/env bash
# timeline-suspicious-processes and sysmon-process-tree on the 1 GiB timeline, timed in one run
# against the reference parse loop and jq pipelines that select the same records, plus the
# assembly of a 100,000-process tree.
# Usage: bench/process.sh (from anywhere); BENCH_BUILD and BENCH_TIMELINE may be overridden.
#
# The generated timeline keeps Product in ExtraFieldInfo, while timeline-suspicious-processes
# needs Details.Product on every selected Sysmon 1 record (it ends the run at the first record
# without it). The script therefore times it on a copy whose Sysmon 1 records also carry
# Details.Product; the reference loop runs on the same copy.
source "$(dirname "$0")/common.sh"
bench_build
bench_timeline
ORIGINAL=$BENCH_TIMELINE
ORIGINAL_BYTES=$BENCH_BYTES

OUT=$BENCH_TMP/results
mkdir -p "$OUT"
WITH_PRODUCT=$BENCH_TMP/timeline-with-product.jsonl
sed 's/"Description":"Windows Command Processor",/&"Product":"Microsoft Windows Operating System",/' \
  "$ORIGINAL" >"$WITH_PRODUCT"
BENCH_BYTES=$(stat -c %s "$WITH_PRODUCT")
cat "$WITH_PRODUCT" >/dev/null

echo "timeline-suspicious-processes on $WITH_PRODUCT ($BENCH_BYTES bytes)"
BENCH_RUNS=3 bench_time "reference parse" "$REFERENCE" parse "$WITH_PRODUCT"
BENCH_RUNS=3 bench_time "timeline-suspicious-processes -o" "$BRENOK" timeline-suspicious-processes -q -t "$WITH_PRODUCT" \
  -o "$OUT/processes.csv"
cp "$BENCH_TMP/out" "$OUT/csv-run.txt"
BENCH_RUNS=3 bench_time "timeline-suspicious-processes (console)" "$BRENOK" timeline-suspicious-processes -q \
  -t "$WITH_PRODUCT"
cp "$BENCH_TMP/out" "$OUT/console-run.txt"
bench_time "jq 4688/1 high+ rows" bash -c "jq -r 'select(((.Channel == \"Sec\" and .EventID == 4688)
  or (.Channel == \"Sysmon\" and .EventID == 1)) and (.Level == \"high\" or .Level == \"crit\"))
  | [.Timestamp, .Computer, .Level, .RuleTitle, .RuleAuthor, .Details.Cmdline, .Details.Proc,
     (.Details.PID | tostring), .Details.User, .Details.LID, .Details.PGUID, .Details.ParentPGUID,
     .Details.Hashes] | @csv' '$WITH_PRODUCT' >'$OUT/jq-processes.csv'"
tail -n 4 "$OUT/csv-run.txt"
wc -l "$OUT/processes.csv" "$OUT/jq-processes.csv"
bench_ratio "timeline-suspicious-processes -o" "reference parse"
bench_ratio "timeline-suspicious-processes (console)" "reference parse"
bench_ratio "timeline-suspicious-processes -o" "jq 4688/1 high+ rows"
rm -f "$WITH_PRODUCT"

# The target is the last process-creation record of the file: every earlier one is kept for
# the backward pass, which then walks the target's ancestors.
BENCH_BYTES=$ORIGINAL_BYTES
TARGET=$(grep -E '"RuleTitle":"Proc Exec( \(Sysmon Alert\))?",.*"Channel":"Sysmon","EventID":1,' "$ORIGINAL" \
  | tail -n 1 | sed -E 's/.*"PGUID":"([^"]*)".*/\1/')
echo "sysmon-process-tree on $ORIGINAL ($BENCH_BYTES bytes), target $TARGET"
BENCH_RUNS=3 bench_time "reference parse" "$REFERENCE" parse "$ORIGINAL"
BENCH_RUNS=3 bench_time "sysmon-process-tree -o" "$BRENOK" sysmon-process-tree -q -p "$TARGET" -t "$ORIGINAL" -o "$OUT/tree.txt"
bench_time "jq Proc Exec guid pairs" bash -c "jq -r 'select(.Channel == \"Sysmon\" and .EventID == 1
  and (.RuleTitle == \"Proc Exec\" or .RuleTitle == \"Proc Exec (Sysmon Alert)\"))
  | [.Details.PGUID, .Details.ParentPGUID, .Timestamp, .Details.Proc] | @tsv' '$ORIGINAL' >'$OUT/jq-tree.tsv'"
echo "tree lines: $(wc -l <"$OUT/tree.txt")"
bench_ratio "sysmon-process-tree -o" "reference parse"
bench_ratio "sysmon-process-tree -o" "jq Proc Exec guid pairs"

echo "tree assembly, 100,000 processes"
"$BENCH_BUILD/bench/bench_process_tree" --benchmark_min_time=1
rm -rf "$BENCH_TMP"
