#!/bin/sh
# Installs what is missing, builds everything under AddressSanitizer and
# UndefinedBehaviorSanitizer and runs the whole test suite; runs the
# program's end-to-end tests once more on a build without the sanitizers
# (whose allocator ends the process where the program must meet memory
# exhaustion as an ordinary failure); then builds the fuzz targets and runs
# each briefly (scripts/fuzz.sh).
set -eu
cd "$(dirname "$0")/.."
sh scripts/setup.sh
BUILD=${QX_BUILD_DIR:-build-sanitize}
PLAIN=${QX_PLAIN_BUILD_DIR:-build-plain}
cmake -S . -B "$BUILD" -DQX_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$BUILD" -j "$(nproc)"
cmake -S . -B "$PLAIN" -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$PLAIN" -j "$(nproc)" --target tool_tests >/dev/null
"$PLAIN/tests/tool_tests" --gtest_brief=1
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:halt_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
(cd "$BUILD" && ctest --output-on-failure -j "$(nproc)")
sh scripts/fuzz.sh
