# Shared pieces of the benchmark scripts: a release build of brenok with the benchmarks and the
# reference loops, the 1 GiB timelines, and a timer that reports seconds, GB/s and peak RSS.
# Usage: source bench/common.sh (from any directory).
#
# Variables (all may be set by the caller):
#   BENCH_BUILD           build directory (default build-bench in the repository)
#   BENCH_TIMELINE        JSONL timeline (default $BENCH_BUILD/data/timeline-1g.jsonl, generated
#                         when missing or made by another version of the generator)
#   BENCH_CSV_TIMELINE    CSV timeline (default $BENCH_BUILD/data/timeline-1g.csv, likewise)
#   BENCH_TMP             scratch directory (default a temporary directory, removed at exit)
#   BENCH_RUNS            runs of each timed command; the fastest counts (default 1)
#   SKIP_JQ=1             scripts leave out their (slow) jq pipelines
# Set by the functions: BRENOK, REFERENCE (bench_build), BENCH_BYTES (bench_timeline),
# BENCH_CSV_BYTES (bench_csv_timeline).
set -euo pipefail
BENCH_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BENCH_BUILD=${BENCH_BUILD:-$BENCH_ROOT/build-bench}
BENCH_DEFAULT_TIMELINE=$BENCH_BUILD/data/timeline-1g.jsonl
BENCH_DEFAULT_CSV_TIMELINE=$BENCH_BUILD/data/timeline-1g.csv
BENCH_TIMELINE=${BENCH_TIMELINE:-$BENCH_DEFAULT_TIMELINE}
BENCH_CSV_TIMELINE=${BENCH_CSV_TIMELINE:-$BENCH_DEFAULT_CSV_TIMELINE}
if [ -z "${BENCH_TMP:-}" ]; then
  BENCH_TMP=$(mktemp -d)
  trap 'rm -rf "$BENCH_TMP"' EXIT
fi
declare -A BENCH_SECONDS

# Installs what is missing (jq and GNU time among it), then builds brenok, the benchmark
# programs and the reference loops in release mode.
bench_build() {
  bash "$BENCH_ROOT/scripts/install-deps.sh"
  cmake -S "$BENCH_ROOT" -B "$BENCH_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRENOK_SANITIZE=OFF \
    -DBRENOK_TESTS=OFF -DBRENOK_BENCH=ON >/dev/null
  cmake --build "$BENCH_BUILD" >/dev/null
  BRENOK="$BENCH_BUILD/brenok"
  REFERENCE="$BENCH_BUILD/bench/reference_loops"
}

# bench_generate PATH FORMAT DEFAULT_PATH: makes a 1 GiB timeline at PATH when it is missing,
# and also when PATH is the default one and was written by another version of the generator
# (the generator's checksum is kept beside it). The file appears only when complete.
bench_generate() {
  local path=$1 format=$2 default=$3 generator="$BENCH_ROOT/bench/gen_timeline.py" stamp
  stamp="$(sha256sum <"$generator" | cut -d' ' -f1) --size-mb 1024 --format $format --seed 1"
  if [ -f "$path" ] && { [ "$path" != "$default" ] || [ "$(cat "$path.stamp" 2>/dev/null)" = "$stamp" ]; }; then
    return
  fi
  echo "generating $path (about a minute)" >&2
  mkdir -p "$(dirname "$path")"
  /usr/bin/python3 "$generator" --size-mb 1024 --format "$format" --seed 1 >"$path.part"
  mv "$path.part" "$path"
  if [ "$path" = "$default" ]; then echo "$stamp" >"$path.stamp"; fi
}

bench_timeline() {
  bench_generate "$BENCH_TIMELINE" jsonl "$BENCH_DEFAULT_TIMELINE"
  BENCH_BYTES=$(stat -c %s "$BENCH_TIMELINE")
  cat "$BENCH_TIMELINE" >/dev/null  # into the page cache
}

bench_csv_timeline() {
  bench_generate "$BENCH_CSV_TIMELINE" csv "$BENCH_DEFAULT_CSV_TIMELINE"
  BENCH_CSV_BYTES=$(stat -c %s "$BENCH_CSV_TIMELINE")
  cat "$BENCH_CSV_TIMELINE" >/dev/null
}

# bench_time LABEL COMMAND...: runs the command BENCH_RUNS times (default 1; shell pipelines via
# bash -c) and prints "LABEL: S s, G GB/s, peak RSS" of the fastest run for BENCH_BYTES bytes.
# Standard output of the last run is left in $BENCH_TMP/out, standard error in $BENCH_TMP/err.
# A run that fails prints its exit code and the end of its standard error, and returns 1.
bench_time() {
  local label=$1
  shift
  local best="" bestRss="" t0 t1 seconds status
  for _ in $(seq "${BENCH_RUNS:-1}"); do
    t0=$(date +%s.%N)
    status=0
    /usr/bin/time -f '%M' -o "$BENCH_TMP/rss" "$@" >"$BENCH_TMP/out" 2>"$BENCH_TMP/err" || status=$?
    t1=$(date +%s.%N)
    if [ "$status" -ne 0 ]; then
      echo "$label: FAILED with exit code $status" >&2
      tail -n 5 "$BENCH_TMP/err" >&2
      return 1
    fi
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
