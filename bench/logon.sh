#!/usr/bin/env bash
# Throughput and peak memory of timeline-logon and stack-logons on the 1 GiB timeline, next to
# the simdjson reference parse loop and jq pipelines that do the same selection, in one run.
# Usage: bench/logon.sh (from anywhere); BENCH_BUILD, BENCH_TIMELINE and BENCH_RUNS (runs of each
# brenok command and of the reference loop, the fastest counts; default 3) may be set, and
# SKIP_JQ=1 leaves out the (slow) jq pipelines.
source "$(dirname "$0")/common.sh"
bench_build
bench_timeline
export TZ=UTC
OUT=$BENCH_TMP/logon
mkdir -p "$OUT"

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

echo "timeline: $BENCH_TIMELINE ($BENCH_BYTES bytes)"
BENCH_RUNS=${BENCH_RUNS:-3} bench_time "reference parse" "$REFERENCE" parse "$BENCH_TIMELINE"
BENCH_RUNS=${BENCH_RUNS:-3} bench_time stack-logons "$BRENOK" stack-logons -q -t "$BENCH_TIMELINE" -o "$OUT/stack.csv"
BENCH_RUNS=${BENCH_RUNS:-3} bench_time timeline-logon "$BRENOK" timeline-logon -q -t "$BENCH_TIMELINE" -o "$OUT/timeline.csv"
bench_ratio stack-logons "reference parse"
bench_ratio timeline-logon "reference parse"
if [ "${SKIP_JQ:-0}" != 1 ]; then
  bench_time "jq stack pipeline" bash -c "jq -r '$JQ_STACK' '$BENCH_TIMELINE' | LC_ALL=C sort | uniq -c | sort -rn >'$OUT/jq-stack.txt'"
  bench_time "jq timeline pipeline" bash -c "jq -r '$JQ_TIMELINE' '$BENCH_TIMELINE' >'$OUT/jq-timeline.csv'"
  bench_ratio stack-logons "jq stack pipeline"
  bench_ratio timeline-logon "jq timeline pipeline"
  echo "distinct stack keys: brenok $(($(wc -l <"$OUT/stack.csv") - 1)), jq $(wc -l <"$OUT/jq-stack.txt")"
fi
rm -rf "$BENCH_TMP"
