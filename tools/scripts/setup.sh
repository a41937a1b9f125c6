#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing,
# then configures and builds into build/. Shared by run.sh and test.sh.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
packages=(build-essential cmake pkg-config qt6-base-dev libgl-dev libxlsxwriter-dev
          googletest libgtest-dev libgmock-dev libbenchmark-dev
          poppler-utils qpdf xdg-user-dirs python3-openpyxl)
# Other scripts add what only they need (the sanitizer builds: clang).
read -r -a extra <<< "${TVX_EXTRA_PACKAGES:-}"
packages+=("${extra[@]}")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
fi
build="${TVX_BUILD_DIR:-$top/build}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j"$(nproc)" "$@"
