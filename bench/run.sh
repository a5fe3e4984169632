#!/bin/sh
# Benchmark: converts generated question lists with qxmltohtml and parses the
# same files with `xmllint --stream --noout`, the two in turn, RUNS times
# each (default 5). Prints for every input the median wall time and peak
# resident memory of both and the median of the pairwise time ratios. With
# QX_BENCH_BEFORE naming another qxmltohtml executable (an earlier build), that
# one is timed in the same turns and gets a row of its own. Not part of the
# test suite.
#   [QX_BENCH_BEFORE=path/to/qxmltohtml] sh bench/run.sh [RUNS]
set -eu
cd "$(dirname "$0")/.."
RUNS=${1:-5}
sh scripts/setup.sh
BUILD=${QX_BENCH_BUILD:-build-bench}
DATA=${QX_BENCH_DATA:-${TMPDIR:-/tmp}/qxmltohtml-bench}
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DQX_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target qxmltohtml >/dev/null
TOOL=$(pwd)/$BUILD/tool/qxmltohtml

rm -rf "$DATA"
mkdir -p "$DATA/10" "$DATA/50" "$DATA/100" "$DATA/empty" "$DATA/answers"
echo "Generating the 10, 50 and 100 MB lists, 2000 small lists, a list of a million empty questions and a question of 100,000 answers in $DATA ..."
sh bench/generate.sh "$DATA/10" 10 0
sh bench/generate.sh "$DATA/50" 50 0
sh bench/generate.sh "$DATA/100" 100 2000
awk 'BEGIN { print "<QUESTIONLIST>"; for (i = 0; i < 1000000; i++) print "<QUESTION/>"; print "</QUESTIONLIST>" }' \
    > "$DATA/empty/large.xml"
awk 'BEGIN { print "<QUESTIONLIST>"; print "<QUESTION type=\"FITB\"><BODY>Name any of the listed answers.</BODY>"
             for (i = 0; i < 100000; i++) print "<ANSWER>answer " i "</ANSWER>"; print "</QUESTION>"; print "</QUESTIONLIST>" }' \
    > "$DATA/answers/large.xml"

# timed DIR CMD...: runs CMD in DIR and appends "wall_seconds peak_KiB" to
# $DATA/.runs.
timed() {
    dir=$1
    shift
    (cd "$dir" && /usr/bin/time -f "%e %M" -o "$DATA/.one" "$@" >/dev/null 2>&1) || true
    cat "$DATA/.one" >> "$DATA/.runs"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# compare LABEL DIR PREPARE ARGS...: qxmltohtml with ARGS, the earlier
# build with the same ARGS when QX_BENCH_BEFORE names one, and xmllint on the
# same files ($XMLLINT, a shell command), in turn, RUNS times; PREPARE (a shell
# command run in DIR, untimed) comes before each conversion.
compare() {
    label=$1 dir=$2 prepare=$3
    shift 3
    : > "$DATA/.a"
    : > "$DATA/.o"
    : > "$DATA/.b"
    for _ in $(seq "$RUNS"); do
        (cd "$dir" && sh -c "$prepare")
        : > "$DATA/.runs"; timed "$dir" "$TOOL" "$@"; cat "$DATA/.runs" >> "$DATA/.a"
        if [ -n "${QX_BENCH_BEFORE:-}" ]; then
            (cd "$dir" && sh -c "$prepare")
            : > "$DATA/.runs"; timed "$dir" "$QX_BENCH_BEFORE" "$@"; cat "$DATA/.runs" >> "$DATA/.o"
        fi
        : > "$DATA/.runs"; timed "$dir" sh -c "$XMLLINT"; cat "$DATA/.runs" >> "$DATA/.b"
    done
    row "$label" "$DATA/.a"
    if [ -n "${QX_BENCH_BEFORE:-}" ]; then row "  (before)" "$DATA/.o"; fi
    cut -d' ' -f1 "$DATA/.a" | median > "$DATA/.last"
}

# row LABEL FILE: the medians of one command's runs beside xmllint's.
row() {
    time=$(cut -d' ' -f1 "$2" | median)
    mem=$(cut -d' ' -f2 "$2" | median)
    b_time=$(cut -d' ' -f1 "$DATA/.b" | median)
    b_mem=$(cut -d' ' -f2 "$DATA/.b" | median)
    ratio=$(paste -d' ' "$2" "$DATA/.b" | awk '{ print ($3 > 0 ? $1 / $3 : 0) }' | median)
    printf "%-36s qxmltohtml %7.2f s %8.1f MiB   xmllint %6.2f s %5.1f MiB   ratio %6.2f\n" \
        "$1" "$time" "$(echo "$mem" | awk '{ print $1 / 1024 }')" "$b_time" \
        "$(echo "$b_mem" | awk '{ print $1 / 1024 }')" "$ratio"
}

echo "median of $RUNS paired runs each"
XMLLINT="xmllint --stream --noout large.xml"
for size in 10 50 100; do
    compare "$size MB list" "$DATA/$size" "rm -f large.html" -q -i large.xml
    cp "$DATA/.last" "$DATA/.time$size"
done
echo "$(cat "$DATA/.time100") $(cat "$DATA/.time50")" | awk '{ printf "100 MB time / 50 MB time: %.2f\n", $1 / $2 }'
compare "a million empty questions" "$DATA/empty" "rm -f large.html" -q -i large.xml
compare "one question, 100,000 answers" "$DATA/answers" "rm -f large.html" -q -i large.xml
XMLLINT="xmllint --stream --noout ./*.xml"
compare "2000 small lists, empty folder" "$DATA/100/small" "rm -f ./*.html" -q
compare "2000 small lists, over their pages" "$DATA/100/small" "true" -q
echo "questions in the 50 MB list: $(grep -c '<QUESTION ' "$DATA/50/large.xml")"
