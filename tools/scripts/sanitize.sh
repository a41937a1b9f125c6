#!/usr/bin/env bash
# Sanitizer builds of the tests, each in a build folder of its own (clang):
#   tools/scripts/sanitize.sh address   ASan + UBSan, the whole suite (build-asan/)
#   tools/scripts/sanitize.sh thread    TSan, the link and end-to-end tests (build-tsan/)
#   tools/scripts/sanitize.sh --install-only
# Extra arguments go to ctest. Suppressions live in tools/sanitizers/, each
# with the reason it is safe. TVX_JOBS sets the build jobs (default 3).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
# clang and its sanitizer run-times, with what the ordinary build needs.
TVX_EXTRA_PACKAGES="clang libclang-rt-14-dev" TVX_BUILD_DIR="${TVX_SETUP_BUILD_DIR:-$top/build}" \
  "$top/tools/scripts/setup.sh" --target help >/dev/null

mode="${1:-}"
[ "$mode" = "--install-only" ] && exit 0
shift || true
jobs="${TVX_JOBS:-3}"
supp="$top/tools/sanitizers"
case "$mode" in
  address)
    build="${TVX_ASAN_BUILD_DIR:-$top/build-asan}"
    flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
    tests=(-E '^$')
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1"
    export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    ;;
  thread)
    build="${TVX_TSAN_BUILD_DIR:-$top/build-tsan}"
    flags="-fsanitize=thread -fno-omit-frame-pointer"
    # The link's own tests and the whole program against the simulator.
    tests=(-R '^(LinkTest|Cases/Link|SimulatorTest|EndToEnd)')
    export TSAN_OPTIONS="suppressions=$supp/tsan.supp:halt_on_error=0:second_deadlock_stack=1"
    ;;
  *)
    echo "usage: $0 address|thread|--install-only [ctest arguments]" >&2
    exit 2
    ;;
esac
if [ ! -f "$build/CMakeCache.txt" ]; then
  launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
    -DTVX_BUILD_BENCHMARKS=OFF >/dev/null
fi
if [ "$mode" = thread ]; then
  cmake --build "$build" -j"$jobs" --target test_link test_ui
else
  cmake --build "$build" -j"$jobs"
fi
cd "$build"
export QT_QPA_PLATFORM=offscreen
# Sanitized tests run several times slower: fewer at once, more time each.
ctest --output-on-failure -j2 --timeout 900 "${tests[@]}" "$@"
