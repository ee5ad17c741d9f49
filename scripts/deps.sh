#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing:
# clang 14 builds the fuzzers, its clang-format and clang-tidy check the code;
# dpkg-dev (dpkg-shlibdeps) and file let cpack make the Debian package, and
# groff-base checks the manual pages.
set -euo pipefail

packages=(
  g++ cmake make pkg-config
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libtelnet-dev
  libcli11-dev nlohmann-json3-dev
  libsqlite3-dev libsodium-dev binkd python3-cryptography
  python3 python3-pexpect socat telnet expect
  dpkg-dev file groff-base
  clang-format-14 clang-tidy-14 clang-14 libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi
