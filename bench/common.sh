# Shared pieces of the benchmark scripts: a release build of brenok with the benchmarks, the
# reference loops, the 1 GiB timeline, and a timer that reports seconds, GB/s and peak RSS.
# Usage: source bench/common.sh (from any directory).
set -euo pipefail
BENCH_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BENCH_BUILD=${BENCH_BUILD:-$BENCH_ROOT/build-bench}
BENCH_TIMELINE=${BENCH_TIMELINE:-/work/bench-data/timeline-1g.jsonl}
BENCH_SHARED=${BENCH_SHARED:-$BENCH_ROOT/../shared/bench}
BENCH_TMP=${BENCH_TMP:-$(mktemp -d)}
declare -A BENCH_SECONDS

bench_build() {
  command -v /usr/bin/time >/dev/null || apt-get install -y -qq time >/dev/null
  command -v jq >/dev/null || apt-get install -y -qq jq >/dev/null
  cmake -S "$BENCH_ROOT" -B "$BENCH_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRENOK_SANITIZE=OFF \
    -DBRENOK_TESTS=OFF -DBRENOK_BENCH=ON >/dev/null
  cmake --build "$BENCH_BUILD" >/dev/null
  g++ -O2 -o "$BENCH_BUILD/reference-loops" "$BENCH_SHARED/reference-loops.cpp" -lsimdjson
  BRENOK="$BENCH_BUILD/brenok"
  REFERENCE="$BENCH_BUILD/reference-loops"
}

bench_timeline() {
  if [ ! -f "$BENCH_TIMELINE" ]; then
    mkdir -p "$(dirname "$BENCH_TIMELINE")"
    python3 "$BENCH_SHARED/gen-timeline.py" --size-mb 1024 >"$BENCH_TIMELINE"
  fi
  BENCH_BYTES=$(stat -c %s "$BENCH_TIMELINE")
  cat "$BENCH_TIMELINE" >/dev/null  # into the page cache
}

# bench_time LABEL COMMAND...: runs the command BENCH_RUNS times (default 1; shell pipelines via
# bash -c) and prints "LABEL: S s, G GB/s, peak RSS" of the fastest run for BENCH_BYTES bytes.
# Standard output of the last run is left in $BENCH_TMP/out.
bench_time() {
  local label=$1
  shift
  local best="" bestRss="" t0 t1 seconds
  for _ in $(seq "${BENCH_RUNS:-1}"); do
    t0=$(date +%s.%N)
    /usr/bin/time -f '%M' -o "$BENCH_TMP/rss" "$@" >"$BENCH_TMP/out" 2>"$BENCH_TMP/err" || true
    t1=$(date +%s.%N)
    seconds=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')
    if [ -z "$best" ] || awk -v s="$seconds" -v b="$best" 'BEGIN { exit !(s < b) }'; then
      best=$seconds
      bestRss=$(tail -n 1 "$BENCH_TMP/rss")
    fi
  done
  BENCH_SECONDS[$label]=$best
  awk -v l="$label" -v s="$best" -v n="$BENCH_BYTES" -v r="$bestRss" \
    'BEGIN { printf "%-42s %7.2f s  %6.3f GB/s  peak RSS %7.1f MiB\n", l ":", s, n / s / 1e9, r / 1024 }'
}

# bench_ratio LABEL BASE: LABEL's throughput as a multiple of BASE's (same bytes).
bench_ratio() {
  awk -v l="$1" -v b="$2" -v a="${BENCH_SECONDS[$1]}" -v c="${BENCH_SECONDS[$2]}" \
    'BEGIN { printf "  %s / %s throughput: %.2f\n", l, b, c / a }'
}
