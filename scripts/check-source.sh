#!/usr/bin/env bash
# Checks of the source tree that need no build. Usage: check-source.sh layering|format
#   layering: no Qt header is included outside the ui/ folders and src/app (the logic stays
#             toolkit-free, so tests drive it without a display);
#   format:   every C++ file of src/, tests/ and bench/ is as clang-format leaves it.
set -uo pipefail
REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$REPO" || exit 2

case ${1:-} in
layering)
    # Qt headers: <QWidget>, <QtCore/...>, <qglobal.h> and the like.
    bad=$(git ls-files 'src/*.h' 'src/*.cpp' | grep -v -e '/ui/' -e '^src/app/' |
        xargs grep -l -E '^\s*#\s*include\s*<(Q[A-Za-z]+|Qt[A-Za-z]*/[^>]*|q[a-z]+\.h)>' 2>/dev/null)
    if [ -n "$bad" ]; then
        echo "Qt headers outside ui/ folders and src/app:"
        echo "$bad"
        exit 1
    fi
    echo "no Qt header outside ui/ folders and src/app"
    ;;
format)
    command -v clang-format >/dev/null || { echo "clang-format is not installed"; exit 1; }
    bad=()
    while IFS= read -r f; do
        clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || bad+=("$f")
    done < <(git ls-files 'src/*.h' 'src/*.cpp' 'tests/*.h' 'tests/*.cpp' 'bench/*.h' 'bench/*.cpp')
    if [ ${#bad[@]} -gt 0 ]; then
        echo "files that differ from .clang-format (run clang-format -i on them):"
        printf '  %s\n' "${bad[@]}"
        exit 1
    fi
    echo "every source file is formatted"
    ;;
*)
    echo "usage: $0 layering|format" >&2
    exit 2
    ;;
esac
