#!/usr/bin/env bash
# Every timeline command on the 1 GiB timelines, on one CPU and on several, side by side with the
# reference loops (parse on one CPU, count), in one run: seconds, GB/s, the speed-up over the
# one-CPU run and the peak RSS of each, with a check that both runs print and write the same bytes.
# Then list-domains over 1, 2, 4 and 8 CPUs, and the two passes alone (bench_timeline).
# Usage: bench/parallel.sh (from anywhere). BENCH_CPUS (default 0-7) are the CPUs of the parallel
# runs; BENCH_BUILD, BENCH_TIMELINE, BENCH_CSV_TIMELINE and BENCH_RUNS (default 3, the fastest
# counts) as in common.sh.
source "$(dirname "$0")/common.sh"
bench_build
bench_timeline
bench_csv_timeline
CPUS=${BENCH_CPUS:-0-7}
RUNS=${BENCH_RUNS:-3}
OUT=$BENCH_TMP/parallel
mkdir -p "$OUT/run" "$OUT/rules" "$OUT/evtx"
cp "$BENCH_ROOT/data/mitre-attack.json" "$OUT/run/"  # ttp-summary reads it from the working directory
(cd "$OUT/rules" && seq -f "rule-%g.yml" 1000 | xargs touch)
(cd "$OUT/evtx" && seq -f "log-%g.evtx" 1000 | xargs touch)
# The target of the process tree: the last process creation, so that every earlier one is kept.
TARGET=$(grep -E '"RuleTitle":"Proc Exec( \(Sysmon Alert\))?",.*"Channel":"Sysmon","EventID":1,' "$BENCH_TIMELINE" \
  | tail -n 1 | sed -E 's/.*"PGUID":"([^"]*)".*/\1/')

echo "machine: $(nproc) CPUs for this process, load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "JSONL timeline: $BENCH_TIMELINE ($BENCH_BYTES bytes); CSV timeline: $BENCH_CSV_TIMELINE ($BENCH_CSV_BYTES bytes)"
echo "parallel runs on CPUs $CPUS; fastest of $RUNS runs"

# timed CPUS LABEL COMMAND...: the fastest of RUNS runs in $OUT/run, each after the outputs of the
# last were removed and written out; its standard output (elapsed times masked) and files are kept
# in $OUT/LABEL.
timed() {
  local cpus=$1 label=$2
  shift 2
  local fastest="" rss=""
  for _ in $(seq "$RUNS"); do
    rm -rf "$OUT/run/out"
    mkdir -p "$OUT/run/out"
    sync
    pushd "$OUT/run" >/dev/null
    BENCH_RUNS=1 bench_time "$label" taskset -c "$cpus" "$@" >/dev/null
    popd >/dev/null
    if [ -z "$fastest" ] || awk -v s="${BENCH_SECONDS[$label]}" -v b="$fastest" 'BEGIN { exit !(s < b) }'; then
      fastest=${BENCH_SECONDS[$label]}
      rss=$(tail -n 1 "$BENCH_TMP/rss")
    fi
  done
  BENCH_SECONDS[$label]=$fastest
  BENCH_RSS[$label]=$rss
  rm -rf "$OUT/$label"
  mkdir -p "$OUT/$label"
  sed -E 's/^Elapsed time: .*/Elapsed time: (masked)/' "$BENCH_TMP/out" >"$OUT/$label/stdout"
  cp -r "$OUT/run/out" "$OUT/$label/files"
}
declare -A BENCH_RSS

row() {
  awk -v l="$1" -v a="${BENCH_SECONDS[$1/1]}" -v b="${BENCH_SECONDS[$1/n]}" -v n="$2" \
    -v ra="${BENCH_RSS[$1/1]}" -v rb="${BENCH_RSS[$1/n]}" -v ref="${BENCH_SECONDS[reference parse]}" \
    'BEGIN { printf "%-32s %7.2f s %7.2f s %7.2f GB/s %6.2fx %6.2fx %8.1f MiB %8.1f MiB\n",
             l, a, b, n / b / 1e9, a / b, ref / b, ra / 1024, rb / 1024 }'
}

# compare LABEL BYTES COMMAND...: the command on one CPU and on CPUS, then its row of the table.
compare() {
  local label=$1 bytes=$2
  shift 2
  BENCH_BYTES=$bytes
  timed 0 "$label/1" "$@"
  timed "$CPUS" "$label/n" "$@"
  if ! diff -r "$OUT/$label/1" "$OUT/$label/n" >/dev/null; then echo "$label: OUTPUT DIFFERS between the runs" >&2; fi
  row "$label" "$bytes" >>"$OUT/table"
}

JSONL=$BENCH_TIMELINE
CSV=$BENCH_CSV_TIMELINE
BENCH_BYTES=$BENCH_CSV_BYTES
timed 0 "reference count csv" "$REFERENCE" count "$CSV"
BENCH_BYTES=$(stat -c %s "$JSONL")
timed 0 "reference parse" "$REFERENCE" parse "$JSONL"
timed 0 "reference count" "$REFERENCE" count "$JSONL"
: >"$OUT/table"
compare list-domains "$BENCH_BYTES" "$BRENOK" list-domains -q -t "$JSONL" -o out/domains.txt
compare list-hashes "$BENCH_BYTES" "$BRENOK" list-hashes -q -l informational -t "$JSONL" -o out/case
compare list-ip-addresses "$BENCH_BYTES" "$BRENOK" list-ip-addresses -q -t "$JSONL" -o out/ips.txt
compare stack-logons "$BENCH_BYTES" "$BRENOK" stack-logons -q -t "$JSONL" -o out/stack.csv
compare timeline-logon "$BENCH_BYTES" "$BRENOK" timeline-logon -q -t "$JSONL" -o out/logons.csv
compare timeline-suspicious-processes "$BENCH_BYTES" "$BRENOK" timeline-suspicious-processes -q -l informational \
  -t "$JSONL" -o out/processes.csv
compare sysmon-process-tree "$BENCH_BYTES" "$BRENOK" sysmon-process-tree -q -p "$TARGET" -t "$JSONL" -o out/tree.txt
compare ttp-summary "$BENCH_BYTES" "$BRENOK" ttp-summary -q -t "$JSONL" -o out/summary.csv
compare ttp-visualize "$BENCH_BYTES" "$BRENOK" ttp-visualize -q -t "$JSONL" -o out/layer.json
compare extract-scriptblocks "$BENCH_BYTES" "$BRENOK" extract-scriptblocks -q -l informational -t "$JSONL" -o out/scripts
compare timeline-partition-diagnostic "$BENCH_BYTES" "$BRENOK" timeline-partition-diagnostic -q -t "$JSONL" \
  -o out/partitions.csv
compare split-json-timeline "$BENCH_BYTES" "$BRENOK" split-json-timeline -q -t "$JSONL" -o out/json
compare split-csv-timeline "$BENCH_CSV_BYTES" "$BRENOK" split-csv-timeline -q -t "$CSV" -o out/csv
compare list-unused-rules "$BENCH_CSV_BYTES" "$BRENOK" list-unused-rules -q -t "$CSV" -r "$OUT/rules" -o out/unused.txt
compare list-undetected-evtx "$BENCH_CSV_BYTES" "$BRENOK" list-undetected-evtx -q -t "$CSV" -e "$OUT/evtx" \
  -o out/undetected.txt

BENCH_BYTES=$(stat -c %s "$JSONL")
echo
for label in "reference parse" "reference count"; do
  awk -v l="$label (1 CPU)" -v s="${BENCH_SECONDS[$label]}" -v n="$BENCH_BYTES" -v r="${BENCH_RSS[$label]}" \
    'BEGIN { printf "%-32s %7.2f s  %6.3f GB/s  peak RSS %6.1f MiB\n", l, s, n / s / 1e9, r / 1024 }'
done
awk -v s="${BENCH_SECONDS[reference count csv]}" -v n="$BENCH_CSV_BYTES" \
  'BEGIN { printf "%-32s %7.2f s  %6.3f GB/s\n", "reference count, CSV (1 CPU)", s, n / s / 1e9 }'
echo
printf "%-32s %9s %9s %12s %7s %7s %12s %12s\n" command "1 CPU" "CPUs $CPUS" "GB/s" speed-up "/parse" "RSS 1 CPU" "RSS CPUs"
cat "$OUT/table"

echo
echo "list-domains over 1, 2, 4 and 8 CPUs:"
for cpus in 0 0-1 0-3 0-7; do
  timed "$cpus" "list-domains/$cpus" "$BRENOK" list-domains -q -t "$JSONL" -o out/domains.txt
  awk -v c="$cpus" -v s="${BENCH_SECONDS[list-domains/$cpus]}" -v b="${BENCH_SECONDS[list-domains/0]}" \
    -v n="$BENCH_BYTES" 'BEGIN { printf "  CPUs %-4s %7.2f s  %6.3f GB/s  %5.2fx\n", c, s, n / s / 1e9, b / s }'
done

echo
echo "the two passes alone on CPUs $CPUS (argument: workers):"
BRENOK_BENCH_TIMELINE=$JSONL taskset -c "$CPUS" "$BENCH_BUILD/bench/bench_timeline" --benchmark_counters_tabular=true 2>&1 |
  grep -E '^(countLines|readAndParse)'
