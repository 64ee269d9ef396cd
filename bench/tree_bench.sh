#!/usr/bin/env bash
# Tree benchmark: recursive transfers of tarnwick-cli (`get -r`, `put -r`) beside lftp's `mirror`
# and `mirror -R` (one connection) against one loopback FTP server.
#
#   bash bench/tree_bench.sh              run and update the "Trees" section of bench/README.md
#   BENCH_CLI=/path/to/tarnwick-cli ...    use an already built binary (else a Release build is made)
#   BENCH_WINDOW=/path/to/window_tree_bench  also run the trees through the window's transfer path
#                                          (bench/window_tree_bench.cpp, built with -DTARNWICK_BENCH=ON)
#   BENCH_NO_README=1 ...                  only print the table
#   BENCH_REPEAT (default 3)               rounds; each round runs every tool on every case once
#   BENCH_CASES="flat-down ..."            only these cases (flat-down flat-up deep-down deep-up)
#   BENCH_FLAT_COUNT (2000), BENCH_DEEP_FOLDERS (200), BENCH_DEEP_PER_FOLDER (100)
#
# Cases: a folder of 2,000 files of 4 KiB, and a tree of 20,000 files of 1 KiB in 200 folders, each
# downloaded into an empty local folder and uploaded into an empty remote one. Every copy is
# compared with its source (untimed). The table gives the median wall and CPU time and the highest
# peak resident memory (/usr/bin/time), and the median of the per-round ratio tarnwick-cli ÷ lftp
# with its spread. The server is the test environment's vsftpd (started when none is running).
set -euo pipefail
REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
REPEAT=${BENCH_REPEAT:-3}
FLAT_COUNT=${BENCH_FLAT_COUNT:-2000}
DEEP_FOLDERS=${BENCH_DEEP_FOLDERS:-200}
DEEP_PER_FOLDER=${BENCH_DEEP_PER_FOLDER:-100}

die() { echo "tree_bench: $*" >&2; exit 1; }
[ -x /usr/bin/time ] || die "/usr/bin/time is missing (apt-get install time)"
command -v lftp >/dev/null || die "lftp is missing"

STARTED_ENV=0
if [ -z "${TARNWICK_TEST_ENV:-}" ] || [ ! -f "${TARNWICK_TEST_ENV}" ]; then
    out=$(bash "$REPO/scripts/test-env.sh" start) || die "could not start the test servers"
    eval "$(printf '%s\n' "$out" | grep '^export TARNWICK_TEST_ENV=')"
    STARTED_ENV=1
fi
env_value() { grep -m1 "^$1=" "$TARNWICK_TEST_ENV" | cut -d= -f2-; }
PORT=$(env_value VSFTPD_PLAIN_PORT)
ROOT=$(env_value VSFTPD_ROOT)
[ -n "$ROOT" ] || ROOT=$(env_value FTP_ROOT)
USER_NAME=$(env_value FTP_USER)
PASSWORD=$(env_value FTP_PASSWORD)
if [ -z "$PORT" ] || [ ! -d "$ROOT" ]; then die "the test environment has no vsftpd server"; fi

WORK=$(mktemp -d /tmp/tarnwick-treebench.XXXXXX)
R=tarnwick-treebench-$$
cleanup() {
    rm -rf "$WORK" "${ROOT:?}/$R"
    if [ "$STARTED_ENV" = 1 ]; then
        bash "$REPO/scripts/test-env.sh" stop "$(dirname "$TARNWICK_TEST_ENV")" >/dev/null 2>&1 || true
    fi
}
trap cleanup EXIT

CLI=${BENCH_CLI:-}
if [ -z "$CLI" ]; then
    echo "building tarnwick-cli (Release) ..." >&2
    launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    cmake -S "$REPO" -B "$REPO/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNWICK_GUI=OFF \
        -DTARNWICK_TESTS=OFF "${launcher[@]}" >/dev/null
    cmake --build "$REPO/build-bench" --target tarnwick-cli -j2 >/dev/null
    CLI=$REPO/build-bench/src/cli/tarnwick-cli
fi
[ -x "$CLI" ] || die "no tarnwick-cli at $CLI"

# ---- the trees: on the server for the downloads, a local copy for the uploads ----
echo "preparing the trees ..." >&2
/usr/bin/python3 - "$ROOT/$R" "$FLAT_COUNT" "$DEEP_FOLDERS" "$DEEP_PER_FOLDER" <<'PYEOF'
import os, sys
root, flat, folders, per = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
os.makedirs(f"{root}/flat")
for i in range(flat):
    with open(f"{root}/flat/f{i:05d}", "wb") as f:
        f.write(os.urandom(4096))
for d in range(folders):
    os.makedirs(f"{root}/deep/d{d:03d}")
    for i in range(per):
        with open(f"{root}/deep/d{d:03d}/f{i:04d}", "wb") as f:
            f.write(os.urandom(1024))
PYEOF
chown -R --reference="$ROOT" "$ROOT/$R"
mkdir -p "$WORK/src"
cp -r "$ROOT/$R/flat" "$ROOT/$R/deep" "$WORK/src/"
LOAD=$(cut -d" " -f1-3 /proc/loadavg)
export TARNWICK_PASSWORD=$PASSWORD
URL=ftp://$USER_NAME@127.0.0.1:$PORT
LFTP="set net:max-retries 1; set ftp:use-mode-z no; set ftp:ssl-allow no; set cmd:fail-exit yes; set mirror:parallel-transfer-count 1"

declare -A WALL CPU MEM OK
run() { # key command...
    local key=$1
    shift
    [ -n "${OK[$key]:-}" ] || OK[$key]=1
    sync
    /usr/bin/time -f '%e %U %S %M' -o "$WORK/time.txt" "$@" >"$WORK/out.txt" 2>"$WORK/err.txt" || {
        OK[$key]=0
        echo "  $key failed: $(tail -2 "$WORK/err.txt" | tr '\n' ' ')" >&2
    }
    read -r wall user sys rss <"$WORK/time.txt" || true
    WALL[$key]+="$wall "
    CPU[$key]+="$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }') "
    [ "${rss:-0}" -gt "${MEM[$key]:-0}" ] && MEM[$key]=$rss
    return 0
}
same() { # key expected-dir actual-dir
    diff -r -q "$2" "$3" >/dev/null || { OK[$1]=0; echo "  $1: the copy differs" >&2; }
}

one() { # case tool
    local c=$1 t=$2 key="$1|$2" tree=${1%-*}
    case $c in
    *-down)
        local d=$WORK/down
        rm -rf "$d" && mkdir -p "$d"
        cat "$ROOT/$R/$tree"/* "$ROOT/$R/$tree"/*/* >/dev/null 2>&1 || true
        if [ "$t" = tarnwick ]; then
            run "$key" "$CLI" "$URL" get -r "$R/$tree" -o "$d"
        elif [ "$t" = window ]; then
            run "$key" "$BENCH_WINDOW" 127.0.0.1 "$PORT" "$USER_NAME" down "/$R/$tree" "$d"
        else
            run "$key" lftp -u "$USER_NAME,$PASSWORD" -e "$LFTP; mirror $R/$tree $d/$tree; bye" "ftp://127.0.0.1:$PORT"
        fi
        same "$key" "$ROOT/$R/$tree" "$d/$tree"
        rm -rf "$d"
        ;;
    *-up)
        local target=$R/up-$t
        rm -rf "${ROOT:?}/$target" && mkdir -p "$ROOT/$target" && chown --reference="$ROOT" "$ROOT/$target"
        cat "$WORK/src/$tree"/* "$WORK/src/$tree"/*/* >/dev/null 2>&1 || true
        if [ "$t" = tarnwick ]; then
            run "$key" "$CLI" "$URL" put -r "$WORK/src/$tree" "/$target/"
        elif [ "$t" = window ]; then
            run "$key" "$BENCH_WINDOW" 127.0.0.1 "$PORT" "$USER_NAME" up "$WORK/src/$tree" "/$target/"
        else
            run "$key" lftp -u "$USER_NAME,$PASSWORD" -e "$LFTP; mirror -R $WORK/src/$tree $target/$tree; bye" "ftp://127.0.0.1:$PORT"
        fi
        same "$key" "$WORK/src/$tree" "$ROOT/$target/$tree"
        rm -rf "${ROOT:?}/$target"
        ;;
    esac
}

read -r -a CASES <<<"${BENCH_CASES:-flat-down flat-up deep-down deep-up}"
TOOLS=(tarnwick lftp)
[ -n "${BENCH_WINDOW:-}" ] && TOOLS+=(window)
echo "running $REPEAT rounds of ${#CASES[@]} cases x ${#TOOLS[@]} tools ..." >&2
STARTED=$(date +%s)
for ((round = 0; round < REPEAT; round++)); do
    for c in "${CASES[@]}"; do
        n=${#TOOLS[@]}
        for ((i = 0; i < n; i++)); do one "$c" "${TOOLS[$(((i + round) % n))]}"; done
    done
    echo "  round $((round + 1)) done ($(($(date +%s) - STARTED)) s)" >&2
done

median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratios() { # list-a list-b
    paste <(tr ' ' '\n' <<<"$1" | grep -v '^$') <(tr ' ' '\n' <<<"$2" | grep -v '^$') |
        awk '$2 > 0 { print $1 / $2 }' | sort -g |
        awk '{ v[NR] = $1 } END { if (NR == 0) { print "-"; exit } m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.2f (%.2f–%.2f)", m, v[1], v[NR] }'
}
cell() { # key
    local mark=""
    [ "${OK[$1]}" = 1 ] || mark=" FAILED"
    printf '%s s, CPU %s s, %s MiB%s' "$(median <<<"${WALL[$1]}")" "$(median <<<"${CPU[$1]}")" \
        "$((${MEM[$1]:-0} / 1024))" "$mark"
}
DEEP_COUNT=$((DEEP_FOLDERS * DEEP_PER_FOLDER))
declare -A NAMES=([flat-down]="\`get -r\` $FLAT_COUNT × 4 KiB, one folder"
    [flat-up]="\`put -r\` $FLAT_COUNT × 4 KiB, one folder"
    [deep-down]="\`get -r\` $DEEP_COUNT × 1 KiB in $DEEP_FOLDERS folders"
    [deep-up]="\`put -r\` $DEEP_COUNT × 1 KiB in $DEEP_FOLDERS folders")
TABLE="| case | tarnwick-cli | lftp \`mirror\` / \`mirror -R\` | ÷ lftp (wall) | ÷ lftp (CPU) |
| --- | --- | --- | --- | --- |"
for c in "${CASES[@]}"; do
    TABLE+="
| ${NAMES[$c]} | $(cell "$c|tarnwick") | $(cell "$c|lftp") | $(ratios "${WALL[$c|tarnwick]}" "${WALL[$c|lftp]}") | $(ratios "${CPU[$c|tarnwick]}" "${CPU[$c|lftp]}") |"
done
if [ -n "${BENCH_WINDOW:-}" ]; then
    TABLE+="

Through the window's transfer path (\`window_tree_bench\`, offscreen; its time includes starting the
window and connecting, as the CLI's includes connecting):

| case | window | ÷ tarnwick-cli (wall) | ÷ tarnwick-cli (CPU) |
| --- | --- | --- | --- |"
    for c in "${CASES[@]}"; do
        TABLE+="
| ${NAMES[$c]} | $(cell "$c|window") | $(ratios "${WALL[$c|window]}" "${WALL[$c|tarnwick]}") | $(ratios "${CPU[$c|window]}" "${CPU[$c|tarnwick]}") |"
    done
fi
CPU_NAME=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
MACHINE="$(nproc) cores ($CPU_NAME), $(free -g | awk '/^Mem:/ {print $2}') GiB memory, $(uname -sr); \
server: vsftpd on 127.0.0.1 (passive); $(lftp --version | head -1 | sed 's/.*Version \([^ ]*\).*/lftp \1/') \
with one connection; $REPEAT rounds, $(($(date +%s) - STARTED)) s; load average before the run $LOAD; \
run $(date -u '+%Y-%m-%d %H:%M UTC')"
echo
echo "$TABLE"
echo
echo "$MACHINE"

if [ -z "${BENCH_NO_README:-}" ]; then
    README=$REPO/bench/README.md
    SECTION="## Trees

\`bash bench/tree_bench.sh\` (builds a Release tarnwick-cli, starts the test servers when needed,
runs $REPEAT rounds in which both tools run every case once, one after the other). Cells: median
wall time, median CPU time (user + system), highest peak resident memory, from /usr/bin/time.
Ratios: the median over the rounds of tarnwick-cli's time ÷ lftp's in the same round, lowest and
highest in brackets; below 1 means tarnwick-cli was faster.

$TABLE

Machine: $MACHINE.
"
    NOTES_FILE=$REPO/bench/tree_notes.md
    [ -f "$NOTES_FILE" ] && SECTION+="
$(cat "$NOTES_FILE")
"
    /usr/bin/python3 - "$README" "$SECTION" <<'PYEOF'
import os, re, sys
path, section = sys.argv[1], sys.argv[2]
text = open(path).read() if os.path.exists(path) else "# Benchmarks\n"
pattern = re.compile(r"^## Trees\n.*?(?=^## |\Z)", re.S | re.M)
if pattern.search(text):
    text = pattern.sub(lambda m: section.rstrip("\n") + "\n\n", text)
else:
    text = text.rstrip("\n") + "\n\n" + section
open(path, "w").write(text.rstrip("\n") + "\n")
PYEOF
    echo "bench/README.md updated" >&2
fi
