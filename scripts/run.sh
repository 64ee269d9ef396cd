#!/usr/bin/env bash
# Builds the program (installing what it needs) and starts it: the README's first command.
#   sudo bash scripts/run.sh [program arguments]
# Installing needs root; the program itself then runs as the person who called sudo, so that
# its data goes to their ~/.local/share/tarnwick and not to root's.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh build
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWICK_TESTS=OFF >/dev/null
cmake --build build --parallel "${TARNWICK_JOBS:-$(nproc)}"

program=build/src/app/tarnwick
args=("$@")
if [ ! -x "$program" ]; then
    # Built without Qt 6: only the command-line client exists.
    program=build/src/cli/tarnwick-cli
    [ $# -gt 0 ] || args=(--help)
fi
if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
    exec runuser -u "$SUDO_USER" -- "$program" "${args[@]}"
fi
exec "$program" "${args[@]}"
