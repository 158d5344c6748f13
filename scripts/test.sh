#!/usr/bin/env bash
# Installs what is missing, builds brenok, its tests and its benchmark programs with AddressSanitizer and
# UndefinedBehaviorSanitizer, builds them again in the Release configuration and runs its unit tests, runs
# the fuzzing harnesses briefly and the whole test suite. Compiler warnings are errors in these builds.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRENOK_SANITIZE=ON -DBRENOK_TESTS=ON -DBRENOK_BENCH=ON \
  -DBRENOK_WERROR=ON
cmake --build build-test
# The optimised build warns where the debug build does not, and the unit tests run there as one process,
# as a developer runs them.
cmake -S . -B build-test-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DBRENOK_TESTS=ON -DBRENOK_WERROR=ON
cmake --build build-test-release
build-test-release/tests/brenok_unit_tests --gtest_brief=1
# An address-space limit cannot hold the sanitized executable, which reserves its shadow memory beyond
# any limit: that end-to-end case runs against the Release build.
build-test-release/tests/brenok_e2e_tests --gtest_filter='Limits.AnAddressSpaceJustAboveTheLoadEndsTheRunWithTheReport' \
  --gtest_brief=1
# Every fuzzing harness for 30 seconds (all at once) on its own sanitizer build, before the suite so
# that the test runner's summary closes the output.
bash scripts/fuzz.sh 30
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir build-test --output-on-failure -j "$(nproc)"
