#!/usr/bin/env bash
# timeline-suspicious-processes and sysmon-process-tree on the 1 GiB timeline, timed in one run
# against the reference parse loop and jq pipelines that select the same records, plus the
# assembly of a 100,000-process tree.
# Usage: bench/process.sh (from anywhere); BENCH_BUILD, BENCH_TIMELINE, BENCH_RUNS (default 3)
# and SKIP_JQ=1 as in common.sh.
source "$(dirname "$0")/common.sh"
bench_build
bench_timeline

OUT=$BENCH_TMP/results
mkdir -p "$OUT"

echo "timeline-suspicious-processes on $BENCH_TIMELINE ($BENCH_BYTES bytes)"
BENCH_RUNS=${BENCH_RUNS:-3} bench_time "reference parse" "$REFERENCE" parse "$BENCH_TIMELINE"
BENCH_RUNS=${BENCH_RUNS:-3} bench_time "timeline-suspicious-processes -o" "$BRENOK" timeline-suspicious-processes -q -t "$BENCH_TIMELINE" \
  -o "$OUT/processes.csv"
cp "$BENCH_TMP/out" "$OUT/csv-run.txt"
BENCH_RUNS=${BENCH_RUNS:-3} bench_time "timeline-suspicious-processes (console)" "$BRENOK" timeline-suspicious-processes -q \
  -t "$BENCH_TIMELINE"
cp "$BENCH_TMP/out" "$OUT/console-run.txt"
tail -n 4 "$OUT/csv-run.txt"
bench_ratio "timeline-suspicious-processes -o" "reference parse"
bench_ratio "timeline-suspicious-processes (console)" "reference parse"
if [ "${SKIP_JQ:-0}" != 1 ]; then
  bench_time "jq 4688/1 high+ rows" bash -c "jq -r 'select(((.Channel == \"Sec\" and .EventID == 4688)
    or (.Channel == \"Sysmon\" and .EventID == 1)) and (.Level == \"high\" or .Level == \"crit\"))
    | [.Timestamp, .Computer, .Level, .RuleTitle, .RuleAuthor, .Details.Cmdline, .Details.Proc,
       (.Details.PID | tostring), .Details.User, .Details.LID, .Details.PGUID, .Details.ParentPGUID,
       .Details.Hashes] | @csv' '$BENCH_TIMELINE' >'$OUT/jq-processes.csv'"
  bench_ratio "timeline-suspicious-processes -o" "jq 4688/1 high+ rows"
  wc -l "$OUT/processes.csv" "$OUT/jq-processes.csv"
fi

# The target is the last process-creation record of the file: every earlier one is kept for
# the backward pass, which then walks the target's ancestors.
TARGET=$(grep -E '"RuleTitle":"Proc Exec( \(Sysmon Alert\))?",.*"Channel":"Sysmon","EventID":1,' "$BENCH_TIMELINE" \
  | tail -n 1 | sed -E 's/.*"PGUID":"([^"]*)".*/\1/')
echo "sysmon-process-tree on $BENCH_TIMELINE ($BENCH_BYTES bytes), target $TARGET"
BENCH_RUNS=${BENCH_RUNS:-3} bench_time "sysmon-process-tree -o" "$BRENOK" sysmon-process-tree -q -p "$TARGET" -t "$BENCH_TIMELINE" -o "$OUT/tree.txt"
echo "tree lines: $(wc -l <"$OUT/tree.txt")"
bench_ratio "sysmon-process-tree -o" "reference parse"
if [ "${SKIP_JQ:-0}" != 1 ]; then
  bench_time "jq Proc Exec guid pairs" bash -c "jq -r 'select(.Channel == \"Sysmon\" and .EventID == 1
    and (.RuleTitle == \"Proc Exec\" or .RuleTitle == \"Proc Exec (Sysmon Alert)\"))
    | [.Details.PGUID, .Details.ParentPGUID, .Timestamp, .Details.Proc] | @tsv' '$BENCH_TIMELINE' >'$OUT/jq-tree.tsv'"
  bench_ratio "sysmon-process-tree -o" "jq Proc Exec guid pairs"
fi

echo "tree assembly, 100,000 processes"
"$BENCH_BUILD/bench/bench_process_tree" --benchmark_min_time=1
rm -rf "$BENCH_TMP"
