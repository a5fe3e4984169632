#!/bin/sh
# Installs what is missing, builds qxmltohtml and converts the bundled example
# quiz; the page is written beside it, as examples/science-quiz.html.
set -eu
cd "$(dirname "$0")/.."
sh scripts/setup.sh
BUILD=${QX_BUILD_DIR:-build-release}
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DQX_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j "$(nproc)" --target qxmltohtml >/dev/null
"$BUILD/tool/qxmltohtml" -i examples/science-quiz.xml
echo "Open examples/science-quiz.html in a browser to see the page."
