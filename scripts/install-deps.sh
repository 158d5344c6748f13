#!/usr/bin/env bash
# Installs the Debian packages that building, testing and benchmarking brenok need.
# Idempotent: the package lists are refreshed only when something is missing.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config
  libsimdjson-dev nlohmann-json3-dev libcurl4-openssl-dev zlib1g-dev ca-certificates libpcre2-dev libfmt-dev
  libsodium-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang-14 libclang-rt-14-dev
  python3 python3-jsonschema util-linux jq strace time
  openssl iproute2 mount
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
