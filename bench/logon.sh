#!/usr/bin/env bash
# Throughput and peak memory of timeline-logon and stack-logons on a large timeline, next to the
# simdjson reference parse loop and jq pipelines that do the same selection.
#
# usage: bench/logon.sh [TIMELINE] [RUNS]
#   TIMELINE  a JSONL timeline (default /work/bench-data/timeline-1g.jsonl)
#   RUNS      runs of each brenok command and of the reference loop; the fastest counts (default 3)
# environment: BUILD (build directory), OUT (scratch directory for outputs), REFERENCE (the
# reference-loops.cpp source), SKIP_JQ=1 to leave out the (slow) jq pipelines.
set -euo pipefail

TIMELINE=${1:-/work/bench-data/timeline-1g.jsonl}
RUNS=${2:-3}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$ROOT/build-bench-logon}
OUT=${OUT:-/tmp/brenok-bench-logon}
REFERENCE=${REFERENCE:-/work/shared/bench/reference-loops.cpp}
mkdir -p "$OUT"

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DBRENOK_SANITIZE=OFF -DCMAKE_BUILD_TYPE=Release -DBRENOK_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target brenok >/dev/null
g++ -O2 -o "$OUT/reference-loops" "$REFERENCE" -lsimdjson
BRENOK="$BUILD/brenok"
BYTES=$(stat -c %s "$TIMELINE")
export TZ=UTC

cat "$TIMELINE" >/dev/null  # into the page cache

# run NAME COMMAND...: runs the command under /usr/bin/time -v and leaves
# "<seconds> <peak RSS KiB>" in $OUT/NAME.result.
run() {
  local name=$1
  shift
  local start end
  start=$(date +%s%N)
  /usr/bin/time -v -o "$OUT/$name.time" "$@" >"$OUT/$name.stdout"
  end=$(date +%s%N)
  local rss
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$OUT/$name.time")
  echo "$(( (end - start) / 1000000 )) $rss" >"$OUT/$name.result"
}

# best NAME COMMAND...: the fastest of RUNS runs.
best() {
  local name=$1
  shift
  local bestMs="" bestRss=""
  for _ in $(seq "$RUNS"); do
    run "$name" "$@"
    read -r ms rss <"$OUT/$name.result"
    if [ -z "$bestMs" ] || [ "$ms" -lt "$bestMs" ]; then bestMs=$ms; bestRss=$rss; fi
  done
  echo "$bestMs $bestRss" >"$OUT/$name.result"
}

SUCCESSFUL='["Logon (System) - Bootup","Logon (Interactive) *Creds in memory*","Logon (Network)","Logon (Batch)",
"Logon (Service)","Logon (Unlock)","Logon (NetworkCleartext)","Logon (NewCredentials) *Creds in memory*",
"Logon (RemoteInteractive (RDP)) *Creds in memory*","Logon (CachedInteractive) *Creds in memory*",
"Logon (CachedRemoteInteractive) *Creds in memory*","Logon (CachedUnlock) *Creds in memory*"]'
# The other kinds that make rows with the default options (failed and explicit logons).
ROW_KINDS='["Logon Failure (User Does Not Exist)","Logon Failure (Unknown Reason)","Logon Failure (Wrong Password)",
"Explicit Logon","Explicit Logon (Suspicious Process)"]'

# stack-logons: successful logons, key of five parts, local sources left out, counted.
JQ_STACK='def part: if type == "string" then . elif type == "number" then tostring else "Unknown" end;
  select(.RuleTitle as $t | '"$SUCCESSFUL"' | index([$t]))
  | select((.Details.SrcIP | part) as $ip | ($ip != "-" and $ip != "::1" and $ip != "127.0.0.1"))
  | [(.Details.TgtUser | part), (.Computer | part), (.Details.Type | part), (.Details.SrcIP | part),
     (.Details.SrcComp | part)] | join(",")'
# timeline-logon: the records that make rows by default, as 23-column CSV rows. jq streams, so it
# does no session pairing and keeps nothing: it does less than the command.
JQ_TIMELINE='def s: if type == "string" then . else "" end;
  select(.RuleTitle as $t | ('"$SUCCESSFUL"' + '"$ROW_KINDS"') | index([$t]))
  | [(.Timestamp | s), (.Channel | s), (.EventID | tostring), .RuleTitle, "", "", (.ExtraFieldInfo.SubStatus | s),
     (.Computer | s), (.Details.TgtUser | s), "", (.Details.SrcComp | s), (.Details.SrcUser | s),
     (.Details.SrcIP | s), (.Details.Type | s), (.ExtraFieldInfo.ImpersonationLevel | s),
     (.ExtraFieldInfo.ElevatedToken | s), (.ExtraFieldInfo.AuthenticationPackageName | s),
     (.Details.LogonProcessName | s), (.Details.LID | s), (.ExtraFieldInfo.LogonGuid | s),
     (.ExtraFieldInfo.TargetUserSid | s), (.ExtraFieldInfo.TargetDomainName | s),
     (.ExtraFieldInfo.TargetLinkedLogonId | s)] | @csv'

best reference "$OUT/reference-loops" parse "$TIMELINE"
best stack-logons "$BRENOK" stack-logons -q -t "$TIMELINE" -o "$OUT/stack.csv"
best timeline-logon "$BRENOK" timeline-logon -q -t "$TIMELINE" -o "$OUT/timeline.csv"
if [ "${SKIP_JQ:-0}" != 1 ]; then
  run jq-stack bash -c "jq -r '$JQ_STACK' '$TIMELINE' | LC_ALL=C sort | uniq -c | sort -rn >'$OUT/jq-stack.txt'"
  run jq-timeline bash -c "jq -r '$JQ_TIMELINE' '$TIMELINE' >'$OUT/jq-timeline.csv'"
fi

rate() { awk -v b="$BYTES" -v ms="$1" 'BEGIN { printf "%.2f", b / (ms / 1000) / 1e9 }'; }
# ratio A B: B / A
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b / a }'; }

read -r refMs refRss <"$OUT/reference.result"
echo "timeline: $TIMELINE ($BYTES bytes), best of $RUNS runs"
printf '%-16s %8s %8s %12s\n' "run" "seconds" "GB/s" "peak RSS MiB"
for name in reference stack-logons timeline-logon jq-stack jq-timeline; do
  [ -f "$OUT/$name.result" ] || continue
  read -r ms rss <"$OUT/$name.result"
  printf '%-16s %8.2f %8s %12d\n' "$name" "$(awk -v ms="$ms" 'BEGIN { print ms / 1000 }')" "$(rate "$ms")" \
    "$((rss / 1024))"
done
for pair in stack-logons:jq-stack timeline-logon:jq-timeline; do
  cmd=${pair%%:*}
  jqName=${pair##*:}
  read -r ms _ <"$OUT/$cmd.result"
  line="$cmd: $(ratio "$ms" "$refMs") of the reference parse loop's throughput"
  if [ -f "$OUT/$jqName.result" ]; then
    read -r jqMs _ <"$OUT/$jqName.result"
    line="$line, $(ratio "$ms" "$jqMs") times the jq pipeline's"
  fi
  echo "$line"
done
