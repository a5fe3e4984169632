#!/bin/sh
# Installs what is missing, builds everything under AddressSanitizer and
# UndefinedBehaviorSanitizer and runs the whole test suite; runs the
# program's end-to-end tests once more on a build without the sanitizers
# (whose allocator ends the process where the program must meet memory
# exhaustion as an ordinary failure); then builds the fuzz targets and runs
# each briefly (scripts/fuzz.sh).
set -eu
cd "$(dirname "$0")/.."
# Kernel settings that a test killed half-way changed are put back when the
# test command ends, however it ends: the tests write down what each one was
# before they change it (tests/tool/kernel_settings.h).
put_back_settings() {
    journal=/run/qxmltohtml-tests.settings
    if [ -s "$journal" ] && [ -O "$journal" ]; then
        flock "$journal" sh -c 'while read -r name value; do echo "$value" > "/proc/sys/$name"; done < "$1"
                                : > "$1"' put-back "$journal"
    fi
}
trap put_back_settings EXIT
trap 'exit 130' INT TERM HUP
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
