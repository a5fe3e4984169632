#!/bin/sh
# Builds the libFuzzer targets under fuzz/ with clang (QX_FUZZ=ON) in a build
# directory of their own and runs the targets side by side, each briefly:
# over its whole seed corpus (made from tests/data/ and examples/), then on
# with mutations for a few seconds. A crash, a sanitizer report, a failed
# property, a hang or a run out of memory makes the script fail. See
# fuzz/README.md for long campaigns.
#   QX_FUZZ_BUILD_DIR  build directory (build-fuzz)
#   QX_FUZZ_SECONDS    length of each bounded run in seconds (5)
#   QX_FUZZ_WORKERS    fuzzing processes per target (1; more runs libFuzzer's
#                      fork mode)
set -eu
cd "$(dirname "$0")/.."
sh scripts/setup.sh
BUILD=${QX_FUZZ_BUILD_DIR:-build-fuzz}
SECONDS_EACH=${QX_FUZZ_SECONDS:-5}
WORKERS=${QX_FUZZ_WORKERS:-1}
# Inputs stay below 16 KiB and readers take stored lengths in 64 KiB pieces,
# so a single allocation beyond this (in MiB) is a finding.
MALLOC_LIMIT=64
TARGETS="binary_records xml_records files xml_values strings"
start=$(date +%s)

# Ninja starts a library's objects without waiting for the libraries below it
# to link, which halves this build's time.
CC=clang CXX=clang++ cmake -G Ninja -S . -B "$BUILD" -DQX_FUZZ=ON -DQX_TESTS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" --target fuzz -j "$(nproc)" >/dev/null

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:halt_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Seeds are made afresh each time; the corpus each target grows is kept.
OUT="$BUILD/fuzz-runs"
rm -rf "$OUT/seeds" "$OUT/artifacts"
mkdir -p "$OUT/artifacts"

run_target() {
    t=$1
    seeds="$OUT/seeds/$t"
    corpus="$OUT/corpus/$t"
    mkdir -p "$corpus"
    QX_FUZZ_WRITE_SEEDS="$seeds" "$BUILD/fuzz/fuzz_$t"
    # Inputs of findings kept as regression seeds.
    regressions=""
    if [ -d "fuzz/regressions/$t" ]; then regressions="fuzz/regressions/$t"; fi
    options="-max_total_time=$SECONDS_EACH -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=$MALLOC_LIMIT"
    case $t in xml_records|files|xml_values) options="$options -dict=fuzz/xml.dict" ;; esac
    if [ "$WORKERS" -gt 1 ]; then options="$options -fork=$WORKERS"; fi
    # libFuzzer runs every seed before it starts mutating.
    "$BUILD/fuzz/fuzz_$t" $options -artifact_prefix="$OUT/artifacts/$t-" \
        "$corpus" "$seeds" $regressions >"$OUT/$t.log" 2>&1
}

pids=""
for t in $TARGETS; do
    run_target "$t" &
    pids="$pids $!"
done
# Each target's result, in the order of TARGETS.
set -- $pids
failed=0
for t in $TARGETS; do
    if wait "$1"; then
        runs=$(grep -o '^#[0-9][0-9]*' "$OUT/$t.log" | tail -n 1 | tr -d '#')
        echo "fuzz: $t: $(ls "$OUT/seeds/$t" | wc -l) seeds, $runs runs in ${SECONDS_EACH}s"
    else
        tail -n 60 "$OUT/$t.log"
        echo "fuzz: $t failed; its input is kept under $OUT/artifacts/ (log: $OUT/$t.log)"
        failed=$((failed + 1))
    fi
    shift
done
if [ "$failed" -gt 0 ]; then
    echo "fuzz: $(( $(echo $TARGETS | wc -w) - failed )) passed, $failed failed"
    exit 1
fi
echo "fuzz: every target ran clean; the fuzz step took $(( $(date +%s) - start ))s"
echo "fuzz: $(echo $TARGETS | wc -w) passed, 0 failed"
