#!/usr/bin/env bash
# Builds the libFuzzer targets with AddressSanitizer and UndefinedBehavior-
# Sanitizer (the whole program instrumented, into build-fuzz/) and runs one.
#   tools/scripts/fuzz.sh fuzz_settings [libFuzzer options...]
#   tools/scripts/fuzz.sh --build-only
# Targets: fuzz_link, fuzz_settings, fuzz_systemtest, fuzz_survey. The corpus of each
# lives in build-fuzz/corpus/<target>; findings go to build-fuzz/findings/.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build="${TVX_FUZZ_BUILD_DIR:-$top/build-fuzz}"
jobs="${TVX_JOBS:-3}"
"$top/tools/scripts/sanitize.sh" --install-only

flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
if [ ! -f "$build/CMakeCache.txt" ]; then
  launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DTVX_BUILD_FUZZERS=ON -DTVX_BUILD_TESTS=OFF -DTVX_BUILD_BENCHMARKS=OFF >/dev/null
fi
cmake --build "$build" -j"$jobs" --target fuzz_link fuzz_settings fuzz_systemtest fuzz_survey tvx_uir_files

[ "${1:-}" = "--build-only" ] && exit 0
target="${1:?usage: fuzz.sh fuzz_settings|fuzz_systemtest|fuzz_survey|fuzz_link [libFuzzer options]}"
shift
corpus="$build/corpus/$target"
mkdir -p "$corpus" "$build/findings"
# A valid record to start from: size and version, and the gain-table marker
# for the settings; the rest zero.
case "$target" in
  fuzz_settings)
    [ -n "$(ls -A "$corpus")" ] || python3 -c '
import struct, sys
b = bytearray(2271)
struct.pack_into("<iiiiii", b, 0, 2271, 4, 1000, 750, 100, 100)
struct.pack_into("<i", b, 160, 4500)
open(sys.argv[1], "wb").write(b)' "$corpus/seed-default" ;;
  fuzz_systemtest)
    [ -n "$(ls -A "$corpus")" ] || python3 -c '
import struct, sys
b = bytearray(760)
struct.pack_into("<iiiii", b, 0, 760, 2, 1, 0, 1554195900)
open(sys.argv[1], "wb").write(b)' "$corpus/seed-passed" ;;
  fuzz_survey)
    # A version 2 survey of two tests and a version 1 survey of one.
    [ -n "$(ls -A "$corpus")" ] || python3 -c '
import struct, sys
def survey(version, header, record, received_at, tests):
    b = bytearray(header)
    struct.pack_into("<ii", b, 0, version, 2249)
    struct.pack_into("<i", b, 2241, tests)
    for i in range(tests):
        r = bytearray(record)
        struct.pack_into("<ii", r, 0, record, 1)
        struct.pack_into("<i", r, received_at, 3)
        b += r
    return b
open(sys.argv[1] + "/seed-v2", "wb").write(survey(2, 2249, 2839, 2819, 2))
open(sys.argv[1] + "/seed-v1", "wb").write(survey(1, 2245, 2852, 2764, 1))' "$corpus" ;;
esac
export QT_QPA_PLATFORM=offscreen
# The offscreen platform warns on every raise(); keep the run's output readable.
export QT_LOGGING_RULES="${QT_LOGGING_RULES:-default.warning=false}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-}:suppressions=$top/tools/sanitizers/lsan.supp"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
cd "$build/bin"
exec "./$target" -artifact_prefix="$build/findings/$target-" "$@" "$corpus"
