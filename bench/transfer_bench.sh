#!/usr/bin/env bash
# Transfer benchmark: tarnwick-cli beside curl and lftp against one loopback FTP server.
#
#   bash bench/transfer_bench.sh            run and update the "Transfers" section of bench/README.md
#   BENCH_SERVER=proftpd bash bench/transfer_bench.sh
#   BENCH_CLI=/path/to/tarnwick-cli ...      use an already built binary (else a Release build is made)
#   BENCH_NO_README=1 ...                    only print the table
#
# Cases, each run BENCH_REPEAT times (default 3, the best time counts) per tool, side by side: a 1 GiB file down and up, 2,000 files of 4 KiB down
# (tarnwick-cli `get` with all names, curl with all URLs in one invocation, lftp `mget`). Wall time
# and peak memory come from /usr/bin/time -v. The server is the test environment's (started with
# scripts/test-env.sh start when none is running, and stopped again afterwards).
set -euo pipefail
REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
SERVER=${BENCH_SERVER:-vsftpd}
BIG_MIB=${BENCH_BIG_MIB:-1024}
SMALL_COUNT=${BENCH_SMALL_COUNT:-2000}
REPEAT=${BENCH_REPEAT:-3}

die() { echo "transfer_bench: $*" >&2; exit 1; }
[ -x /usr/bin/time ] || die "/usr/bin/time is missing (apt-get install time)"
command -v curl >/dev/null || die "curl is missing"
command -v lftp >/dev/null || die "lftp is missing"

# ---- the server ----
STARTED_ENV=0
if [ -z "${TARNWICK_TEST_ENV:-}" ] || [ ! -f "${TARNWICK_TEST_ENV}" ]; then
    out=$(bash "$REPO/scripts/test-env.sh" start) || die "could not start the test servers"
    eval "$(printf '%s\n' "$out" | grep '^export TARNWICK_TEST_ENV=')"
    STARTED_ENV=1
fi
env_value() { grep -m1 "^$1=" "$TARNWICK_TEST_ENV" | cut -d= -f2-; }
case $SERVER in
vsftpd) PORT=$(env_value VSFTPD_PLAIN_PORT); ROOT=$(env_value VSFTPD_ROOT) ;;
proftpd) PORT=$(env_value PROFTPD_PLAIN_PORT); ROOT=$(env_value PROFTPD_ROOT) ;;
*) die "BENCH_SERVER must be vsftpd or proftpd" ;;
esac
[ -n "$ROOT" ] || ROOT=$(env_value FTP_ROOT)
USER_NAME=$(env_value FTP_USER)
PASSWORD=$(env_value FTP_PASSWORD)
[ -n "$PORT" ] && [ -d "$ROOT" ] || die "the test environment has no $SERVER server"

WORK=$(mktemp -d /tmp/tarnwick-bench.XXXXXX)
REMOTE_DIR=tarnwick-bench-$$
cleanup() {
    rm -rf "$WORK" "${ROOT:?}/$REMOTE_DIR"
    if [ "$STARTED_ENV" = 1 ]; then bash "$REPO/scripts/test-env.sh" stop >/dev/null 2>&1 || true; fi
}
trap cleanup EXIT

# ---- the client under test ----
CLI=${BENCH_CLI:-}
if [ -z "$CLI" ]; then
    echo "building tarnwick-cli (Release) ..." >&2
    cmake -S "$REPO" -B "$REPO/build-bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNWICK_GUI=OFF \
        -DTARNWICK_TESTS=OFF >/dev/null
    cmake --build "$REPO/build-bench" --target tarnwick-cli -j2 >/dev/null
    CLI=$REPO/build-bench/src/cli/tarnwick-cli
fi
[ -x "$CLI" ] || die "no tarnwick-cli at $CLI"

# ---- the data ----
echo "preparing $BIG_MIB MiB and $SMALL_COUNT small files in $ROOT/$REMOTE_DIR ..." >&2
mkdir -p "$ROOT/$REMOTE_DIR/small"
head -c $((BIG_MIB * 1024 * 1024)) /dev/urandom >"$ROOT/$REMOTE_DIR/big.bin"
for i in $(seq -f '%04g' 1 "$SMALL_COUNT"); do head -c 4096 /dev/urandom >"$ROOT/$REMOTE_DIR/small/f$i"; done
chown -R --reference="$ROOT" "$ROOT/$REMOTE_DIR"
cp "$ROOT/$REMOTE_DIR/big.bin" "$WORK/up.bin"
cat "$ROOT/$REMOTE_DIR/big.bin" >/dev/null # every tool starts from a warm page cache
SMALL_NAMES=()
for i in $(seq -f '%04g' 1 "$SMALL_COUNT"); do SMALL_NAMES+=("$REMOTE_DIR/small/f$i"); done
SMALL_URLS=()
for n in "${SMALL_NAMES[@]}"; do SMALL_URLS+=("ftp://127.0.0.1:$PORT/$n"); done
URL=ftp://$USER_NAME@127.0.0.1:$PORT
export TARNWICK_PASSWORD=$PASSWORD
LFTP_SET="set net:max-retries 1; set ftp:ssl-allow no; set ftp:use-mode-z no; set xfer:clobber yes; set cmd:fail-exit yes"

# ---- measuring ----
declare -A SECS MEM OK
measure() { # case tool command...   (best wall time of $REPEAT runs, highest peak memory)
    local key="$1|$2"
    shift 2
    OK[$key]=1
    SECS[$key]=""
    MEM[$key]=0
    local r wall rss secs
    for ((r = 0; r < REPEAT; r++)); do
        sync
        /usr/bin/time -v -o "$WORK/time.txt" "$@" >"$WORK/out.txt" 2>"$WORK/err.txt" || OK[$key]=0
        wall=$(grep 'Elapsed (wall clock)' "$WORK/time.txt" | awk '{print $NF}')
        rss=$(grep 'Maximum resident set size' "$WORK/time.txt" | awk '{print $NF}')
        secs=$(awk -v t="$wall" 'BEGIN { n = split(t, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; printf "%.2f", s }')
        if [ -z "${SECS[$key]}" ] || awk -v a="$secs" -v b="${SECS[$key]}" 'BEGIN { exit !(a < b) }'; then
            SECS[$key]=$secs
        fi
        if [ $((rss / 1024)) -gt "${MEM[$key]}" ]; then MEM[$key]=$((rss / 1024)); fi
    done
}
check_same() { # key expected actual
    cmp -s "$2" "$3" || OK[$1]=0
    rm -f "$3"
}
check_small() { # key dir
    local n
    n=$(find "$2" -type f -size 4096c | wc -l)
    [ "$n" = "$SMALL_COUNT" ] || OK[$1]=0
    rm -rf "$2"
}

echo "running ..." >&2
BIG=$ROOT/$REMOTE_DIR/big.bin
mkdir -p "$WORK/d"
measure down tarnwick "$CLI" "$URL" get "$REMOTE_DIR/big.bin" -o "$WORK/d/"
check_same "down|tarnwick" "$BIG" "$WORK/d/big.bin"
measure down curl curl -sS -u "$USER_NAME:$PASSWORD" -o "$WORK/d/big.bin" "ftp://127.0.0.1:$PORT/$REMOTE_DIR/big.bin"
check_same "down|curl" "$BIG" "$WORK/d/big.bin"
measure down lftp lftp -u "$USER_NAME,$PASSWORD" -e "$LFTP_SET; get $REMOTE_DIR/big.bin -o $WORK/d/big.bin; bye" "ftp://127.0.0.1:$PORT"
check_same "down|lftp" "$BIG" "$WORK/d/big.bin"

measure up tarnwick "$CLI" "$URL" put "$WORK/up.bin" -O "$REMOTE_DIR/up-tarnwick.bin"
check_same "up|tarnwick" "$WORK/up.bin" "$ROOT/$REMOTE_DIR/up-tarnwick.bin"
measure up curl curl -sS -u "$USER_NAME:$PASSWORD" -T "$WORK/up.bin" "ftp://127.0.0.1:$PORT/$REMOTE_DIR/up-curl.bin"
check_same "up|curl" "$WORK/up.bin" "$ROOT/$REMOTE_DIR/up-curl.bin"
measure up lftp lftp -u "$USER_NAME,$PASSWORD" -e "$LFTP_SET; put $WORK/up.bin -o $REMOTE_DIR/up-lftp.bin; bye" "ftp://127.0.0.1:$PORT"
check_same "up|lftp" "$WORK/up.bin" "$ROOT/$REMOTE_DIR/up-lftp.bin"

mkdir -p "$WORK/s1" "$WORK/s2" "$WORK/s3"
measure small tarnwick "$CLI" "$URL" get "${SMALL_NAMES[@]}" -o "$WORK/s1/"
check_small "small|tarnwick" "$WORK/s1"
measure small curl curl -sS -u "$USER_NAME:$PASSWORD" --remote-name-all --output-dir "$WORK/s2" "${SMALL_URLS[@]}"
check_small "small|curl" "$WORK/s2"
measure small lftp lftp -u "$USER_NAME,$PASSWORD" -e "$LFTP_SET; mget -O $WORK/s3 $REMOTE_DIR/small/*; bye" "ftp://127.0.0.1:$PORT"
check_small "small|lftp" "$WORK/s3"

# ---- report ----
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
declare -A CASE_NAMES
CASE_NAMES=([down]="$BIG_MIB MiB download" [up]="$BIG_MIB MiB upload" [small]="$SMALL_COUNT x 4 KiB download")
TABLE="| case | tarnwick-cli | curl | lftp | tarnwick/curl | tarnwick/lftp |
| --- | --- | --- | --- | --- | --- |"
for c in down up small; do
    cell() {
        local k="$c|$1"
        local mark=""
        [ "${OK[$k]}" = 1 ] || mark=" FAILED"
        printf '%s s, %s MiB%s' "${SECS[$k]}" "${MEM[$k]}" "$mark"
    }
    TABLE+="
| ${CASE_NAMES[$c]} | $(cell tarnwick) | $(cell curl) | $(cell lftp) | $(ratio "${SECS[$c|tarnwick]}" "${SECS[$c|curl]}") | $(ratio "${SECS[$c|tarnwick]}" "${SECS[$c|lftp]}") |"
done
CPU=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
MACHINE="$(nproc) cores ($CPU), $(free -g | awk '/^Mem:/ {print $2}') GiB memory, $(uname -sr); \
server: $SERVER on 127.0.0.1 (plain FTP, passive); $(curl --version | head -1 | cut -d' ' -f1-2), \
$(lftp --version | head -1 | sed 's/.*Version \([^ ]*\).*/lftp \1/'); run $(date -u '+%Y-%m-%d %H:%M UTC')"
echo
echo "$TABLE"
echo
echo "$MACHINE"
echo "(wall time and peak resident memory; ratios below 1 mean tarnwick-cli was faster)"

if [ -z "${BENCH_NO_README:-}" ]; then
    README=$REPO/bench/README.md
    SECTION="## Transfers

\`bash bench/transfer_bench.sh\` (one command: builds a Release tarnwick-cli, starts the test servers
when needed, runs every case per tool side by side, best of 3 runs). Wall time and peak resident memory from
/usr/bin/time -v; ratios below 1 mean tarnwick-cli was faster.

$TABLE

Machine: $MACHINE.
"
    NOTES_FILE=$REPO/bench/transfer_notes.md
    [ -f "$NOTES_FILE" ] && SECTION+="
$(cat "$NOTES_FILE")
"
    /usr/bin/python3 - "$README" "$SECTION" <<'EOF'
import os, re, sys
path, section = sys.argv[1], sys.argv[2]
text = open(path).read() if os.path.exists(path) else "# Benchmarks\n"
pattern = re.compile(r"^## Transfers\n.*?(?=^## |\Z)", re.S | re.M)
if pattern.search(text):
    text = pattern.sub(lambda m: section.rstrip("\n") + "\n\n", text)
else:
    text = text.rstrip("\n") + "\n\n" + section
open(path, "w").write(text.rstrip("\n") + "\n")
EOF
    echo "bench/README.md updated" >&2
fi
