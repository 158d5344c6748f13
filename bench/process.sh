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
BENCH_BUILD=${BENCH_BUILD:-$(cd "$(dirname "$0")/.." && pwd)/build-bench-process}
source "$(dirname "$0")/common.sh"

cmake -S "$BENCH_ROOT" -B "$BENCH_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRENOK_SANITIZE=OFF \
  -DBRENOK_TESTS=OFF >/dev/null
cmake --build "$BENCH_BUILD" --target brenok brenok_core >/dev/null
REFERENCE=$BENCH_TMP/reference-loops
g++ -O2 -o "$REFERENCE" "$BENCH_SHARED/reference-loops.cpp" -lsimdjson
TREE_BENCH=$BENCH_TMP/process-tree-bench
g++ -std=c++20 -O2 -DNDEBUG -DSIMDJSON_THREADS_ENABLED=1 -DFMT_SHARED -I "$BENCH_ROOT/src" -o "$TREE_BENCH" "$BENCH_ROOT/bench/process_tree_bench.cpp" \
  "$BENCH_BUILD/libbrenok_core.a" -lbenchmark -lpthread -lsimdjson -lpcre2-8 -lfmt -lcurl
BRENOK=$BENCH_BUILD/brenok
command -v /usr/bin/time >/dev/null || apt-get install -y -qq time >/dev/null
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
bench_time "reference parse" "$REFERENCE" parse "$WITH_PRODUCT"
bench_time "timeline-suspicious-processes -o" "$BRENOK" timeline-suspicious-processes -q -t "$WITH_PRODUCT" \
  -o "$OUT/processes.csv"
cp "$BENCH_TMP/out" "$OUT/csv-run.txt"
bench_time "timeline-suspicious-processes (console)" "$BRENOK" timeline-suspicious-processes -q \
  -t "$WITH_PRODUCT"
cp "$BENCH_TMP/out" "$OUT/console-run.txt"
bench_time "jq 4688/1 high+ rows" bash -c "jq -r 'select(((.Channel == \"Sec\" and .EventID == 4688)
  or (.Channel == \"Sysmon\" and .EventID == 1)) and (.Level == \"high\" or .Level == \"crit\"))
  | [.Timestamp, .Computer, .Level, .RuleTitle, .RuleAuthor, .Details.Cmdline, .Details.Proc,
     (.Details.PID | tostring), .Details.User, .Details.LID, .Details.PGUID, .Details.ParentPGUID,
     .Details.Hashes] | @csv' '$WITH_PRODUCT' >'$OUT/jq-processes.csv'"
tail -n 4 "$OUT/csv-run.txt"
wc -l "$OUT/processes.csv" "$OUT/jq-processes.csv"
rm -f "$WITH_PRODUCT"

# The target is the last process-creation record of the file: every earlier one is kept for
# the backward pass, which then walks the target's ancestors.
BENCH_BYTES=$ORIGINAL_BYTES
TARGET=$(grep -E '"RuleTitle":"Proc Exec( \(Sysmon Alert\))?",.*"Channel":"Sysmon","EventID":1,' "$ORIGINAL" \
  | tail -n 1 | sed -E 's/.*"PGUID":"([^"]*)".*/\1/')
echo "sysmon-process-tree on $ORIGINAL ($BENCH_BYTES bytes), target $TARGET"
bench_time "reference parse" "$REFERENCE" parse "$ORIGINAL"
bench_time "sysmon-process-tree -o" "$BRENOK" sysmon-process-tree -q -p "$TARGET" -t "$ORIGINAL" -o "$OUT/tree.txt"
bench_time "jq Proc Exec guid pairs" bash -c "jq -r 'select(.Channel == \"Sysmon\" and .EventID == 1
  and (.RuleTitle == \"Proc Exec\" or .RuleTitle == \"Proc Exec (Sysmon Alert)\"))
  | [.Details.PGUID, .Details.ParentPGUID, .Timestamp, .Details.Proc] | @tsv' '$ORIGINAL' >'$OUT/jq-tree.tsv'"
echo "tree lines: $(wc -l <"$OUT/tree.txt")"

echo "tree assembly, 100,000 processes"
"$TREE_BENCH" --benchmark_min_time=1
rm -rf "$BENCH_TMP"
