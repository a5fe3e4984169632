#!/bin/sh
# Benchmark: converts generated question lists with qxmltohtml and parses the
# same files with `xmllint --stream --noout`, printing wall time, peak memory
# and the ratio of the two. Not part of the test suite.
#   sh bench/run.sh [SIZE_MB] [COUNT]
set -eu
cd "$(dirname "$0")/.."
SIZE_MB=${1:-50}
COUNT=${2:-2000}
sh scripts/setup.sh
BUILD=${QX_BENCH_BUILD:-build-bench}
DATA=${QX_BENCH_DATA:-${TMPDIR:-/tmp}/qxmltohtml-bench}
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DQX_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j 4 >/dev/null
TOOL=$(pwd)/$BUILD/tool/qxmltohtml

rm -rf "$DATA"
mkdir -p "$DATA/quarter" "$DATA/half"
echo "Generating ${SIZE_MB} MB list and $COUNT small lists in $DATA ..."
sh bench/generate.sh "$DATA" "$SIZE_MB" "$COUNT"
sh bench/generate.sh "$DATA/quarter" $((SIZE_MB / 4)) 0
sh bench/generate.sh "$DATA/half" $((SIZE_MB / 2)) 0

# best WORKDIR CMD...: runs CMD three times in WORKDIR and prints the best
# wall time in seconds and the peak resident memory in KiB of that run.
best() {
    dir=$1
    shift
    result=""
    for _ in 1 2 3; do
        (cd "$dir" && /usr/bin/time -f "%e %M" -o "$DATA/.time" "$@" >/dev/null 2>&1) || true
        line=$(cat "$DATA/.time")
        result=$(printf '%s\n%s\n' "$result" "$line" | awk 'NF == 2' | sort -n | head -1)
    done
    echo "$result"
}

report() {
    label=$1
    ours=$2
    theirs=$3
    echo "$ours $theirs" | awk -v label="$label" '{
        printf "%-28s qxmltohtml %7.2f s %8d KiB   xmllint %7.2f s %8d KiB   time ratio %5.2f\n",
               label, $1, $2, $3, $4, ($3 > 0 ? $1 / $3 : 0)
    }'
}

for part in quarter half; do
    report "large list, $part size" "$(best "$DATA/$part" "$TOOL" -q -i large.xml)" \
        "$(best "$DATA/$part" xmllint --stream --noout large.xml)"
done
report "large list, ${SIZE_MB} MB" "$(best "$DATA" "$TOOL" -q -i large.xml)" \
    "$(best "$DATA" xmllint --stream --noout large.xml)"
report "$COUNT small lists" "$(best "$DATA/small" "$TOOL" -q)" \
    "$(best "$DATA/small" sh -c 'xmllint --stream --noout *.xml')"
echo "questions in the large list: $(grep -c '<QUESTION ' "$DATA/large.xml")"
