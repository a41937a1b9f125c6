#!/usr/bin/env bash
# Builds everything and runs every test headless, printing the failures.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
"$top/tools/scripts/setup.sh"
cd "${TVX_BUILD_DIR:-$top/build}"
export QT_QPA_PLATFORM=offscreen
ctest --output-on-failure -j"$(nproc)" --timeout 300 "$@"
