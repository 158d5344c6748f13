#!/usr/bin/env bash
# list-domains, list-hashes and list-ip-addresses on the 1 GiB timeline, timed in one run against
# the reference parse loop and against jq pipelines that extract the same values.
# Usage: bench/indicators.sh (from anywhere); BENCH_BUILD and BENCH_TIMELINE may be overridden.
BENCH_BUILD=${BENCH_BUILD:-$(cd "$(dirname "$0")/.." && pwd)/build-bench-ind}
source "$(dirname "$0")/common.sh"

cmake -S "$BENCH_ROOT" -B "$BENCH_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRENOK_SANITIZE=OFF \
  -DBRENOK_TESTS=OFF >/dev/null
cmake --build "$BENCH_BUILD" --target brenok >/dev/null
REFERENCE=$BENCH_TMP/reference-loops
g++ -O2 -o "$REFERENCE" "$BENCH_SHARED/reference-loops.cpp" -lsimdjson
BRENOK=$BENCH_BUILD/brenok
command -v /usr/bin/time >/dev/null || apt-get install -y -qq time >/dev/null
bench_timeline

OUT=$BENCH_TMP/lists
mkdir -p "$OUT"
echo "timeline: $BENCH_TIMELINE ($BENCH_BYTES bytes)"
bench_time "reference parse" "$REFERENCE" parse "$BENCH_TIMELINE"
bench_time "list-domains" "$BRENOK" list-domains -q -t "$BENCH_TIMELINE" -o "$OUT/domains.txt"
bench_time "list-hashes" "$BRENOK" list-hashes -q -t "$BENCH_TIMELINE" -o "$OUT/case"
bench_time "list-ip-addresses" "$BRENOK" list-ip-addresses -q -t "$BENCH_TIMELINE" -o "$OUT/ips.txt"
bench_time "list-ip-addresses -p" "$BRENOK" list-ip-addresses -q -p -t "$BENCH_TIMELINE" -o "$OUT/ips-p.txt"
bench_time "jq domains | sort -u" bash -c "jq -r 'select(.Channel == \"Sysmon\" and .EventID == 22)
  | .Details.Query // empty' '$BENCH_TIMELINE' | sort -u >'$OUT/jq-domains.txt'"
bench_time "jq hashes | sort -u" bash -c "jq -r 'select(.Channel == \"Sysmon\" and .EventID == 1
  and (.Level == \"high\" or .Level == \"crit\")) | .Details.Hashes // empty | split(\",\")[]' \\
  '$BENCH_TIMELINE' | sort -u >'$OUT/jq-hashes.txt'"
bench_time "jq ip addresses | sort -u" bash -c "jq -r '(.Details.SrcIP? // empty), (.Details.TgtIP? // empty)
  | tostring' '$BENCH_TIMELINE' | sort -u >'$OUT/jq-ips.txt'"
wc -l "$OUT"/*.txt
rm -rf "$BENCH_TMP"
