#!/usr/bin/env bash
# Installs what is missing, builds brenok, runs a logon timeline on the sample timeline and
# shows the CSV it wrote.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRENOK_TESTS=OFF
cmake --build build-release
./build-release/brenok timeline-logon -t samples/timeline.jsonl -o logon-timeline.csv
echo; cat logon-timeline.csv
