#!/usr/bin/env bash
# Builds the libFuzzer harnesses of fuzz/ with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every one (or the TARGETs named) for SECONDS seconds, all at
# once. Each starts from its seed corpus in fuzz/corpus/<target> and keeps what it finds in
# $FUZZ_BUILD/corpus/<target>; an input that crashes it, or takes over 10 seconds, is kept in
# $FUZZ_BUILD/artifacts/<target>/ and fails the script.
# Usage: scripts/fuzz.sh SECONDS [TARGET...]; FUZZ_BUILD is the build directory (default build-fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:?usage: scripts/fuzz.sh SECONDS [TARGET...]}
shift
build=${FUZZ_BUILD:-build-fuzz}
bash scripts/install-deps.sh
CXX=clang++-14 cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS=-O1 -DBRENOK_FUZZ=ON \
  -DBRENOK_WERROR=ON -DBRENOK_TESTS=OFF -DBRENOK_BENCH=OFF >/dev/null
IFS=';' read -r -a known <"$build/fuzz-targets.txt" || true  # the list has no final line feed
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then targets=("${known[@]}"); fi
cmake --build "$build" --target "${targets[@]/#/fuzz_}"
pids=()
for target in "${targets[@]}"; do
  mkdir -p "$build/corpus/$target" "$build/artifacts/$target"
  "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -close_fd_mask=3 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$target/" "$build/corpus/$target" "fuzz/corpus/$target" \
    >"$build/fuzz-$target.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  status=0
  wait "${pids[$i]}" || status=$?
  log="$build/fuzz-$target.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log")
  coverage=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -n 1)
  if [ "$status" -ne 0 ]; then
    failed=1
    echo "fuzz_$target: FAILED (exit code $status); the input is in $build/artifacts/$target/"
    tail -n 40 "$log"
  else
    echo "fuzz_$target: ${runs:-?} runs in ${took:-?} s, $coverage, no crash"
  fi
done
exit "$failed"
