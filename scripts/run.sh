#!/usr/bin/env bash
# Builds the program (installing what it needs) and starts it: the README's first command.
#   bash scripts/run.sh [program arguments]
# Run it as yourself: installing missing Debian packages asks for root through sudo (or runs
# directly as root); the build and the program run as whoever called. Called through sudo, the
# program still runs as the person who called sudo, so that its data goes to their
# ~/.local/share/tarnwick and not to root's.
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
elif [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    # Qt would abort without a display: say what to do instead, and show the part that works.
    echo "No display (DISPLAY and WAYLAND_DISPLAY are unset): start Tarnwick from a desktop session" \
        "(bash scripts/run.sh), or under a virtual X server (xvfb-run -a bash scripts/run.sh," \
        "package xvfb); meanwhile build/src/cli/tarnwick-cli works without one:"
    echo
    program=build/src/cli/tarnwick-cli
    args=(--help)
fi
if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
    exec runuser -u "$SUDO_USER" -- "$program" "${args[@]}"
fi
exec "$program" "${args[@]}"
