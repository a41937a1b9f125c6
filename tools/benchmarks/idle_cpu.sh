#!/usr/bin/env bash
# CPU used by the idle program with its main window shown (offscreen), as a
# percentage of one core, over a measuring period after a short warm-up.
# Usage: tools/benchmarks/idle_cpu.sh [seconds]   (default 20)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
program="${TVX_BUILD_DIR:-$top/build}/bin/tvxfmd"
seconds="${1:-20}"
[ -x "$program" ] || { echo "build the program first: $program" >&2; exit 1; }

data=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$data"' EXIT
QT_QPA_PLATFORM=offscreen XDG_DATA_HOME="$data" HOME="$data" "$program" >/dev/null 2>&1 &
pid=$!
sleep 3
ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
t0=$(ticks); s0=$(date +%s.%N)
sleep "$seconds"
t1=$(ticks); s1=$(date +%s.%N)
awk -v t0="$t0" -v t1="$t1" -v s0="$s0" -v s1="$s1" -v hz="$hz" \
  'BEGIN { printf "idle CPU: %.2f %% of one core over %.1f s\n", 100 * (t1 - t0) / hz / (s1 - s0), s1 - s0 }'
