#!/usr/bin/env bash
# Checks of the source tree that need no build. Usage: check-source.sh layering|format
#   layering: no Qt header is included outside the ui/ folders, src/window and
#             src/app (the logic stays toolkit-free, so tests drive it without a display), and
#             every include of src/ follows the layer table scripts/layers.txt;
#   format:   every C++ file of src/, tests/ and bench/ is as clang-format leaves it.
set -uo pipefail
REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$REPO" || exit 2

case ${1:-} in
layering)
    # Qt headers: <QWidget>, <QtCore/...>, <qglobal.h> and the like.
    bad=$(git ls-files 'src/*.h' 'src/*.cpp' | grep -v -e '/ui/' -e '^src/app/' -e '^src/window/' |
        xargs grep -l -E '^\s*#\s*include\s*<(Q[A-Za-z]+|Qt[A-Za-z]*/[^>]*|q[a-z]+\.h)>' 2>/dev/null)
    if [ -n "$bad" ]; then
        echo "Qt headers outside ui/ folders, src/window and src/app:"
        echo "$bad"
        exit 1
    fi
    echo "no Qt header outside ui/ folders, src/window and src/app"
    python3 "$REPO/scripts/check-layers.py" || exit 1
    ;;
format)
    command -v clang-format >/dev/null || { echo "clang-format is not installed"; exit 1; }
    mapfile -t files < <(git ls-files 'src/*.h' 'src/*.cpp' 'tests/*.h' 'tests/*.cpp' 'bench/*.h' 'bench/*.cpp')
    # One run over every file; it names each file that differs in its warnings.
    if ! out=$(clang-format --dry-run -Werror "${files[@]}" 2>&1); then
        echo "files that differ from .clang-format (run clang-format -i on them):"
        grep -o '^[^:]*:[0-9]*:[0-9]*: error' <<<"$out" | cut -d: -f1 | sort -u | sed 's/^/  /'
        exit 1
    fi
    echo "every source file is formatted"
    ;;
*)
    echo "usage: $0 layering|format" >&2
    exit 2
    ;;
esac
