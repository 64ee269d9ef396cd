#!/usr/bin/env bash
# Builds the program (installing what it needs) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh build
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_TESTS=OFF >/dev/null
cmake --build build --parallel
if [ -x build/src/app/tarnwick ]; then
    exec build/src/app/tarnwick "$@"
fi
exec build/src/cli/tarnwick-cli --help
