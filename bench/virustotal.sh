#!/usr/bin/env bash
# vt-domain-lookup of 1,000 entries at 60,000 requests a minute (a pause of 1 ms after each start)
# against the fake service of the end-to-end tests, inside a private network and mount namespace
# (needs root, as the tests do). The pace alone takes 1 s; the rest is what the look-ups add.
# Answers of two sizes, with and without the JSON file, show what the kept responses cost in memory.
# Then answers of 64 MiB (65 KB as sent, gzip-compressed) show that a run's memory stays bounded
# whatever the service sends: one, seven at once, and one for each worker of the whole machine.
# Usage: bench/virustotal.sh (from anywhere); BENCH_CORES (default 0-3, shared by brenok and the
# fake service) and BENCH_ENTRIES (default 1000) may be set.
source "$(dirname "$0")/common.sh"
bench_build
CORES=${BENCH_CORES:-0-3}
ENTRIES=${BENCH_ENTRIES:-1000}
ALL_CORES=0-$(($(nproc) - 1))
SANDBOX=$BENCH_ROOT/tests/e2e/virustotal/sandbox.sh

# lookup LABEL ROUTES ENTRIES CORES RUNS [OPTION...]: the best of RUNS runs, wall time, CPU time
# and peak RSS of brenok.
lookup() {
  local label=$1 routes=$2 entries=$3 cores=$4 runs=$5 best="" bestCpu="" bestRss="" work seconds cpu rss
  shift 5
  for _ in $(seq "$runs"); do
    work=$(mktemp -d "$BENCH_TMP/run-XXXXXX")
    cp "$routes" "$work/routes.json"
    for i in $(seq "$entries"); do printf 'host-%d.example\r\n' "$i"; done >"$work/list.txt"
    (cd "$work" && taskset -c "$cores" unshare -mn sh "$SANDBOX" "$work" /usr/bin/time -f '%e %U %S %M' \
      -o "$work/time" "$BRENOK" vt-domain-lookup -q -a benchmark-key -d list.txt -o r.csv -r 60000 "$@" >"$work/out")
    read -r seconds user system rss <"$work/time"
    cpu=$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')
    if [ "$(wc -l <"$work/requests.jsonl")" -ne "$entries" ]; then
      echo "$label: the service saw $(wc -l <"$work/requests.jsonl") requests" >&2
      exit 1
    fi
    if [ -z "$best" ] || awk -v s="$seconds" -v b="$best" 'BEGIN { exit !(s < b) }'; then
      best=$seconds
      bestCpu=$cpu
      bestRss=$rss
    fi
    rm -rf "$work"
  done
  awk -v l="$label" -v s="$best" -v c="$bestCpu" -v r="$bestRss" -v n="$entries" \
    'BEGIN { printf "%-44s %6.2f s (CPU %6.2f s) for %4d entries  peak RSS %7.1f MiB\n", l ":", s, c, n, r / 1024 }'
}

echo "cores: $CORES"
echo '{"default": {"status": 200, "body_file": "domain.json"}}' >"$BENCH_TMP/small.json"
lookup "answers of 3 KB, with -j" "$BENCH_TMP/small.json" "$ENTRIES" "$CORES" 3 -j r.json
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
lookup "answers of 38 KB, with -j" "$BENCH_TMP/large.json" "$ENTRIES" "$CORES" 3 -j r.json
lookup "answers of 38 KB, without -j" "$BENCH_TMP/large.json" "$ENTRIES" "$CORES" 3

# Answers of 64 MiB: a count and zeros, whose element passes the JSON file's bound, and for -j a
# text of 60 MiB (an element of as much) followed by blanks.
/usr/bin/python3 - "$BENCH_TMP/zeros.json" "$BENCH_TMP/text.json" <<'PY'
import json, sys
size = 64 << 20
count = '{"data":{"attributes":{"last_analysis_stats":{"malicious":1}}},"a":'
zeros = [[count + "[", 1], ["0,", (size - len(count) - 4) // 2], ["0]}", 1]]
text = [[count + '"', 1], ["x", 60 << 20], ['"}', 1]]
for path, parts in zip(sys.argv[1:], [zeros, text]):
    json.dump({"default": {"status": 200, "gzip": True, "body_parts": parts, "pad_to": size}}, open(path, "w"))
PY
workers=$(nproc)
echo "answers of 64 MiB, cores: $ALL_CORES"
lookup "one answer of 64 MiB" "$BENCH_TMP/zeros.json" 1 "$ALL_CORES" 1
lookup "seven answers of 64 MiB" "$BENCH_TMP/zeros.json" 7 "$ALL_CORES" 1
lookup "64 MiB for every worker and one" "$BENCH_TMP/zeros.json" $((workers + 1)) "$ALL_CORES" 1
lookup "one answer of 64 MiB, with -j" "$BENCH_TMP/text.json" 1 "$ALL_CORES" 1 -j r.json
lookup "seven answers of 64 MiB, with -j" "$BENCH_TMP/text.json" 7 "$ALL_CORES" 1 -j r.json
lookup "64 MiB for every worker and one, with -j" "$BENCH_TMP/text.json" $((workers + 1)) "$ALL_CORES" 1 -j r.json
