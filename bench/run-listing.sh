#!/bin/sh
# Builds the listing parser benchmark in a Release folder of its own and runs it.
#   bench/run-listing.sh [LINES [REPEATS]]     (defaults: 1000000 lines per style, best of 3)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench-listing}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNWICK_BENCH=ON -DTARNWICK_TESTS=OFF \
    -DTARNWICK_GUI=OFF >/dev/null
cmake --build "$build" --target listing_bench -j2 >/dev/null
echo "machine: $(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)"
"$build/bench/listing_bench" "$@"
