# Shared pieces of the benchmark scripts: a release build of brenok, the reference loops,
# the 1 GiB timeline, and a timer that reports seconds, GB/s and peak RSS.
# Usage: source bench/common.sh (from the repository root).
set -euo pipefail
BENCH_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BENCH_BUILD=${BENCH_BUILD:-$BENCH_ROOT/build-bench}
BENCH_TIMELINE=${BENCH_TIMELINE:-/work/bench-data/timeline-1g.jsonl}
BENCH_SHARED=${BENCH_SHARED:-$BENCH_ROOT/../shared/bench}
BENCH_TMP=${BENCH_TMP:-$(mktemp -d)}

bench_build() {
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

# bench_time LABEL COMMAND...: runs the command once (shell pipelines via bash -c) and prints
# "LABEL: S s, G GB/s, RSS MiB" for the timeline's size.
bench_time() {
  local label=$1
  shift
  local t0 t1 rss
  t0=$(date +%s.%N)
  /usr/bin/time -f '%M' -o "$BENCH_TMP/rss" "$@" >"$BENCH_TMP/out" 2>"$BENCH_TMP/err" || true
  t1=$(date +%s.%N)
  rss=$(tail -n 1 "$BENCH_TMP/rss")
  awk -v l="$label" -v a="$t0" -v b="$t1" -v n="$BENCH_BYTES" -v r="$rss" \
    'BEGIN { s = b - a; printf "%-40s %7.2f s  %6.3f GB/s  peak RSS %7.1f MiB\n", l ":", s, n / s / 1e9, r / 1024 }'
}
