#!/usr/bin/env bash
# vt-domain-lookup of 1,000 entries at 60,000 requests a minute (a pause of 1 ms after each start)
# against the fake service of the end-to-end tests, inside a private network and mount namespace
# (needs root, as the tests do). The pace alone takes 1 s; the rest is what the look-ups add.
# Answers of two sizes, with and without the JSON file, show what the kept responses cost in memory.
# Usage: bench/virustotal.sh (from anywhere); BENCH_CORES (default 0-3, shared by brenok and the
# fake service) and BENCH_ENTRIES (default 1000) may be set.
source "$(dirname "$0")/common.sh"
bench_build
CORES=${BENCH_CORES:-0-3}
ENTRIES=${BENCH_ENTRIES:-1000}
SANDBOX=$BENCH_ROOT/tests/e2e/virustotal/sandbox.sh

# lookup LABEL ROUTES [OPTION...]: the best of three runs, wall time and peak RSS of brenok.
lookup() {
  local label=$1 routes=$2 best="" bestRss="" work seconds rss
  shift 2
  for _ in 1 2 3; do
    work=$(mktemp -d "$BENCH_TMP/run-XXXXXX")
    cp "$routes" "$work/routes.json"
    for i in $(seq "$ENTRIES"); do printf 'host-%d.example\r\n' "$i"; done >"$work/list.txt"
    (cd "$work" && taskset -c "$CORES" unshare -mn sh "$SANDBOX" "$work" /usr/bin/time -f '%e %M' -o "$work/time" \
      "$BRENOK" vt-domain-lookup -q -a benchmark-key -d list.txt -o r.csv -r 60000 "$@" >"$work/out")
    read -r seconds rss <"$work/time"
    if [ "$(wc -l <"$work/requests.jsonl")" -ne "$ENTRIES" ]; then
      echo "$label: the service saw $(wc -l <"$work/requests.jsonl") requests" >&2
      exit 1
    fi
    if [ -z "$best" ] || awk -v s="$seconds" -v b="$best" 'BEGIN { exit !(s < b) }'; then
      best=$seconds
      bestRss=$rss
    fi
  done
  awk -v l="$label" -v s="$best" -v r="$bestRss" -v n="$ENTRIES" \
    'BEGIN { printf "%-40s %6.2f s for %d entries  peak RSS %7.1f MiB\n", l ":", s, n, r / 1024 }'
}

echo "cores: $CORES"
echo '{"default": {"status": 200, "body_file": "domain.json"}}' >"$BENCH_TMP/small.json"
lookup "answers of 3 KB, with -j" "$BENCH_TMP/small.json" -j r.json
# An answer of about 38 KB, shaped like a domain's: 90 engine results, DNS records, a certificate,
# a long whois text, sent pretty-printed as the service does.
/usr/bin/python3 - "$BENCH_TMP/large.json" <<'PY'
import json, sys
engines = {f"Engine{i:02d}": {"category": "harmless", "engine_name": f"Engine{i:02d}", "method": "blacklist",
                              "result": "clean"} for i in range(90)}
certificate = {"extensions": {f"ext{i}": "x" * 60 for i in range(20)}, "issuer": {"C": "US", "O": "Example CA"},
               "subject": {"CN": "x.example"},
               "validity": {"not_after": "2025-01-01 00:00:00", "not_before": "2024-01-01 00:00:00"},
               "cert_signature": {"signature": "ab" * 256, "signature_algorithm": "sha256RSA"},
               "public_key": {"rsa": {"modulus": "cd" * 256, "exponent": "010001", "key_size": 2048}}}
attributes = {"last_analysis_results": engines,
              "last_analysis_stats": {"harmless": 80, "malicious": 2, "suspicious": 0, "undetected": 8},
              "last_dns_records": [{"ttl": 300, "type": "A", "value": f"203.0.113.{i}"} for i in range(60)],
              "last_https_certificate": certificate, "whois": "Registrar: Example Registrar, LLC\n" * 120,
              "creation_date": 1651234567, "reputation": 0, "total_votes": {"harmless": 0, "malicious": 1}}
body = json.dumps({"data": {"id": "x", "type": "domain", "attributes": attributes}}, indent=4)
json.dump({"default": {"status": 200, "body": body}}, open(sys.argv[1], "w"))
PY
lookup "answers of 38 KB, with -j" "$BENCH_TMP/large.json" -j r.json
lookup "answers of 38 KB, without -j" "$BENCH_TMP/large.json"
