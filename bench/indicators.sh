#!/usr/bin/env bash
# list-domains, list-hashes and list-ip-addresses on the 1 GiB timeline, timed in one run against
# the reference parse loop and against jq pipelines that extract the same values.
# Usage: bench/indicators.sh (from anywhere); BENCH_BUILD, BENCH_TIMELINE, BENCH_RUNS (default 3)
# and SKIP_JQ=1 as in common.sh.
source "$(dirname "$0")/common.sh"
bench_build
bench_timeline

OUT=$BENCH_TMP/lists
mkdir -p "$OUT"
echo "timeline: $BENCH_TIMELINE ($BENCH_BYTES bytes)"
BENCH_RUNS=${BENCH_RUNS:-3} bench_time "reference parse" "$REFERENCE" parse "$BENCH_TIMELINE"
BENCH_RUNS=${BENCH_RUNS:-3} bench_time "list-domains" "$BRENOK" list-domains -q -t "$BENCH_TIMELINE" -o "$OUT/domains.txt"
BENCH_RUNS=${BENCH_RUNS:-3} bench_time "list-hashes" "$BRENOK" list-hashes -q -t "$BENCH_TIMELINE" -o "$OUT/case"
BENCH_RUNS=${BENCH_RUNS:-3} bench_time "list-ip-addresses" "$BRENOK" list-ip-addresses -q -t "$BENCH_TIMELINE" -o "$OUT/ips.txt"
BENCH_RUNS=${BENCH_RUNS:-3} bench_time "list-ip-addresses -p" "$BRENOK" list-ip-addresses -q -p -t "$BENCH_TIMELINE" -o "$OUT/ips-p.txt"
wc -l "$OUT"/*.txt
for label in list-domains list-hashes list-ip-addresses; do bench_ratio "$label" "reference parse"; done
if [ "${SKIP_JQ:-0}" != 1 ]; then
  bench_time "jq domains | sort -u" bash -c "jq -r 'select(.Channel == \"Sysmon\" and .EventID == 22)
    | .Details.Query // empty' '$BENCH_TIMELINE' | sort -u >'$OUT/jq-domains.txt'"
  bench_time "jq hashes | sort -u" bash -c "jq -r 'select(.Channel == \"Sysmon\" and .EventID == 1
    and (.Level == \"high\" or .Level == \"crit\")) | .Details.Hashes // empty | split(\",\")[]' \\
    '$BENCH_TIMELINE' | sort -u >'$OUT/jq-hashes.txt'"
  bench_time "jq ip addresses | sort -u" bash -c "jq -r '(.Details.SrcIP? // empty), (.Details.TgtIP? // empty)
    | tostring' '$BENCH_TIMELINE' | sort -u >'$OUT/jq-ips.txt'"
  wc -l "$OUT"/jq-*.txt
  bench_ratio list-domains "jq domains | sort -u"
  bench_ratio list-hashes "jq hashes | sort -u"
  bench_ratio list-ip-addresses "jq ip addresses | sort -u"
fi
rm -rf "$BENCH_TMP"
