#!/usr/bin/env bash
# Builds the program and starts it; arguments pass through ("demo", "expert").
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
"$top/tools/scripts/setup.sh" --target tvxfmd
exec "${TVX_BUILD_DIR:-$top/build}/bin/tvxfmd" "$@"
