#!/usr/bin/env bash
# Transfer benchmark: tarnwick-cli beside curl and lftp against one loopback FTP server.
#
#   bash bench/transfer_bench.sh            run and update the "Transfers" section of bench/README.md
#   BENCH_SERVER=proftpd bash bench/transfer_bench.sh
#   BENCH_CLI=/path/to/tarnwick-cli ...      use an already built binary (else a Release build is made)
#   BENCH_BEFORE_CLI=/path/to/old/tarnwick-cli  also run an older build in the same rounds ("before")
#   BENCH_NO_README=1 ...                    only print the table
#   BENCH_BIG_MIB, BENCH_SMALL_COUNT, BENCH_REPEAT (default 1024, 2000, 5)
#   BENCH_LIST_COUNT (default 100000)        entries of the folder the listing case lists
#   BENCH_CASES="list" ...                   only these cases (down down-tls up up-tls small small-up list)
#
# Cases: a 1 GiB file down and up, plain and over explicit TLS (certificate verified against the
# test CA by every tool), and 2,000 files of 4 KiB down and up in one session (tarnwick-cli `get` /
# `put` with all names, curl with all URLs in one invocation, lftp `mget` / `mput`), and the listing of a
# folder of 100,000 entries whose names hold blanks and Chinese characters (tarnwick-cli `ls --parsed`,
# lftp `cls -l`, curl's plain LIST of the folder URL), each written to /dev/null. Each round runs
# every tool once per case, one after the other (paired runs); the table gives the median over the
# rounds of the per-round ratio tarnwick-cli ÷ peer with its spread (lowest–highest), the median
# wall and CPU (user + system) times, and the highest peak resident memory, all from
# /usr/bin/time. The server is the test environment's vsftpd (started with scripts/test-env.sh start
# when none is running, and stopped again afterwards).
set -euo pipefail
REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
SERVER=${BENCH_SERVER:-vsftpd}
BIG_MIB=${BENCH_BIG_MIB:-1024}
SMALL_COUNT=${BENCH_SMALL_COUNT:-2000}
REPEAT=${BENCH_REPEAT:-5}
LIST_COUNT=${BENCH_LIST_COUNT:-100000}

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
vsftpd) PORT=$(env_value VSFTPD_PLAIN_PORT); TLS_PORT=$(env_value VSFTPD_EXPLICIT_PORT); ROOT=$(env_value VSFTPD_ROOT) ;;
proftpd) PORT=$(env_value PROFTPD_PLAIN_PORT); TLS_PORT=$(env_value PROFTPD_EXPLICIT_PORT); ROOT=$(env_value PROFTPD_ROOT) ;;
*) die "BENCH_SERVER must be vsftpd or proftpd" ;;
esac
[ -n "$ROOT" ] || ROOT=$(env_value FTP_ROOT)
USER_NAME=$(env_value FTP_USER)
PASSWORD=$(env_value FTP_PASSWORD)
CA=$(env_value TLS_CA_FILE)
[ -n "$PORT" ] && [ -d "$ROOT" ] || die "the test environment has no $SERVER server"

WORK=$(mktemp -d /tmp/tarnwick-bench.XXXXXX)
REMOTE_DIR=tarnwick-bench-$$
cleanup() {
    rm -rf "$WORK" "${ROOT:?}/$REMOTE_DIR"
    if [ "$STARTED_ENV" = 1 ]; then
        bash "$REPO/scripts/test-env.sh" stop "$(dirname "$TARNWICK_TEST_ENV")" >/dev/null 2>&1 || true
    fi
}
trap cleanup EXIT

# ---- the client under test ----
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
BEFORE=${BENCH_BEFORE_CLI:-}
[ -z "$BEFORE" ] || [ -x "$BEFORE" ] || die "no tarnwick-cli at $BEFORE"

# ---- the data ----
echo "preparing $BIG_MIB MiB and $SMALL_COUNT small files in $ROOT/$REMOTE_DIR ..." >&2
mkdir -p "$ROOT/$REMOTE_DIR/small"
head -c $((BIG_MIB * 1024 * 1024)) /dev/urandom >"$ROOT/$REMOTE_DIR/big.bin"
for i in $(seq -f '%04g' 1 "$SMALL_COUNT"); do head -c 4096 /dev/urandom >"$ROOT/$REMOTE_DIR/small/f$i"; done
chown -R --reference="$ROOT" "$ROOT/$REMOTE_DIR"
cp "$ROOT/$REMOTE_DIR/big.bin" "$WORK/up.bin"
mkdir -p "$WORK/smallup"
cp "$ROOT/$REMOTE_DIR/small/"* "$WORK/smallup/"
cat "$ROOT/$REMOTE_DIR/big.bin" >/dev/null # every tool starts from a warm page cache
case " ${BENCH_CASES:-list} " in *" list "*)
    echo "preparing a folder of $LIST_COUNT entries ..." >&2
    # Files and every eighth a folder; names with blanks, Chinese characters and distinct sizes.
    /usr/bin/python3 - "$ROOT/$REMOTE_DIR/list" "$LIST_COUNT" <<'PYEOF'
import os, sys
root, count = sys.argv[1], int(sys.argv[2])
os.makedirs(root)
words = ["报告", "photo", "备份 data", "read me", "日志", "archive"]
for i in range(count):
    name = f"{words[i % 6]} {i:06d}" + ("" if i % 8 == 0 else [".txt", ".jpg", " 最终版.doc"][i % 3])
    path = os.path.join(root, name)
    if i % 8 == 0:
        os.mkdir(path)
    else:
        with open(path, "wb") as f:
            f.write(b"x" * (i % 97))
PYEOF
    chown -R --reference="$ROOT" "$ROOT/$REMOTE_DIR/list"
    ;;
esac
LOAD=$(cut -d" " -f1-3 /proc/loadavg)
SMALL_NAMES=()
for i in $(seq -f '%04g' 1 "$SMALL_COUNT"); do SMALL_NAMES+=("$REMOTE_DIR/small/f$i"); done
SMALL_URLS=()
for n in "${SMALL_NAMES[@]}"; do SMALL_URLS+=("ftp://127.0.0.1:$PORT/$n"); done
SMALL_LOCAL=()
for i in $(seq -f '%04g' 1 "$SMALL_COUNT"); do SMALL_LOCAL+=("$WORK/smallup/f$i"); done
export TARNWICK_PASSWORD=$PASSWORD
LFTP_BASE="set net:max-retries 1; set ftp:use-mode-z no; set xfer:clobber yes; set cmd:fail-exit yes"
LFTP_PLAIN="$LFTP_BASE; set ftp:ssl-allow no"
LFTP_TLS="$LFTP_BASE; set ftp:ssl-force yes; set ftp:ssl-protect-data yes; set ssl:ca-file $CA"
# vsftpd 3.0.3 over TLS 1.3 fails most uploads of curl and lftp (they close the data connection with
# the server's session tickets unread, and the kernel resets it), so their TLS uploads use TLS 1.2.
LFTP_TLS_UP="$LFTP_TLS; set ssl:priority NORMAL:-VERS-TLS1.3"

# ---- measuring ----
# The files a case reads, read once more just before it runs (untimed): some machines page out file
# data that has not been touched for a second or two (a DAMON pageout scheme on these VMs), and a tool
# that met a cold file would pay for the disk, not for its own work.
warm() { # case
    case $1 in
    down*) cat "$BIG" >/dev/null ;;
    up | up-tls) cat "$WORK/up.bin" >/dev/null ;;
    small) cat "$ROOT/$R/small"/* >/dev/null ;;
    small-up) cat "$WORK/smallup"/* >/dev/null ;;
    list) ls -l "$ROOT/$R/list" >/dev/null ;;
    esac
}

# One run: wall seconds, CPU seconds and peak KiB of the command, appended to the case's lists.
declare -A WALL CPU MEM OK
run() { # case tool command...
    local key="$1|$2"
    shift 2
    [ -n "${OK[$key]:-}" ] || OK[$key]=1
    sync
    warm "${key%%|*}"
    /usr/bin/time -f '%e %U %S %M' -o "$WORK/time.txt" "$@" >"${RUN_OUT:-$WORK/out.txt}" 2>"$WORK/err.txt" || {
        OK[$key]=0
        echo "  $key failed: $(tail -2 "$WORK/err.txt" | tr '\n' ' ')" >&2
    }
    read -r wall user sys rss <"$WORK/time.txt" || true
    WALL[$key]+="$wall "
    CPU[$key]+="$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.2f", u + s }') "
    [ "${rss:-0}" -gt "${MEM[$key]:-0}" ] && MEM[$key]=$rss
    return 0
}
check_same() { # key expected actual
    cmp -s "$2" "$3" || { OK[$1]=0; echo "  $1: copy differs" >&2; }
    rm -f "$3"
}
check_small() { # key dir
    local n
    n=$(find "$2" -type f -size 4096c | wc -l)
    [ "$n" = "$SMALL_COUNT" ] || { OK[$1]=0; echo "  $1: $n of $SMALL_COUNT files" >&2; }
    rm -rf "$2"
}

BIG=$ROOT/$REMOTE_DIR/big.bin
R=$REMOTE_DIR
TOOLS=(tarnwick curl lftp)
[ -n "$BEFORE" ] && TOOLS+=(before)
read -r -a CASES <<<"${BENCH_CASES:-down down-tls up up-tls small small-up list}"

# One case with one tool (the working folders are made fresh and removed after each run).
one() { # case tool
    local c=$1 t=$2 cli=$CLI d=$WORK/d tls=() lset=$LFTP_PLAIN p=$PORT scheme=plain
    [ "$t" = before ] && cli=$BEFORE
    case $c in *-tls) p=$TLS_PORT scheme=tls lset=$LFTP_TLS ;; esac
    [ "$c" = up-tls ] && lset=$LFTP_TLS_UP
    [ $scheme = tls ] && tls=(--tls=explicit --ca-file "$CA")
    local ctls=()
    [ $scheme = tls ] && ctls=(--ssl-reqd --cacert "$CA")
    [ "$c" = up-tls ] && ctls+=(--tls-max 1.2)
    local url=ftp://127.0.0.1:$p key="$c|$t"
    mkdir -p "$d"
    case $c:$t in
    down*:tarnwick | down*:before)
        run "$c" "$t" "$cli" "${tls[@]}" "ftp://$USER_NAME@127.0.0.1:$p" get "$R/big.bin" -o "$d/" ;;
    down*:curl) run "$c" "$t" curl -sS "${ctls[@]}" -u "$USER_NAME:$PASSWORD" -o "$d/big.bin" "$url/$R/big.bin" ;;
    down*:lftp) run "$c" "$t" lftp -u "$USER_NAME,$PASSWORD" -e "$lset; get $R/big.bin -o $d/big.bin; bye" "$url" ;;
    up*:tarnwick | up*:before)
        run "$c" "$t" "$cli" "${tls[@]}" "ftp://$USER_NAME@127.0.0.1:$p" put "$WORK/up.bin" -O "$R/up-$t.bin" ;;
    up*:curl) run "$c" "$t" curl -sS "${ctls[@]}" -u "$USER_NAME:$PASSWORD" -T "$WORK/up.bin" "$url/$R/up-$t.bin" ;;
    up*:lftp) run "$c" "$t" lftp -u "$USER_NAME,$PASSWORD" -e "$lset; put $WORK/up.bin -o $R/up-$t.bin; bye" "$url" ;;
    small:tarnwick | small:before)
        run "$c" "$t" "$cli" "ftp://$USER_NAME@127.0.0.1:$p" get "${SMALL_NAMES[@]}" -o "$d/" ;;
    small:curl) run "$c" "$t" curl -sS -u "$USER_NAME:$PASSWORD" --remote-name-all --output-dir "$d" "${SMALL_URLS[@]}" ;;
    small:lftp) run "$c" "$t" lftp -u "$USER_NAME,$PASSWORD" -e "$lset; mget -O $d $R/small/*; bye" "$url" ;;
    small-up:*) mkdir -p "$ROOT/$R/up-$t" && chown --reference="$ROOT" "$ROOT/$R/up-$t" ;;&
    small-up:tarnwick | small-up:before)
        run "$c" "$t" "$cli" "ftp://$USER_NAME@127.0.0.1:$p" put "${SMALL_LOCAL[@]}" -o "$R/up-$t/" ;;
    small-up:curl)
        local args=() f
        for f in "${SMALL_LOCAL[@]}"; do args+=(-T "$f" "$url/$R/up-$t/"); done
        run "$c" "$t" curl -sS -u "$USER_NAME:$PASSWORD" "${args[@]}" ;;
    small-up:lftp) run "$c" "$t" lftp -u "$USER_NAME,$PASSWORD" -e "$lset; mput -O $R/up-$t $WORK/smallup/*; bye" "$url" ;;
    list:tarnwick | list:before)
        RUN_OUT=/dev/null run "$c" "$t" "$cli" "ftp://$USER_NAME@127.0.0.1:$p" ls --parsed "$R/list" ;;
    list:curl) RUN_OUT=/dev/null run "$c" "$t" curl -sS -u "$USER_NAME:$PASSWORD" "$url/$R/list/" ;;
    list:lftp) RUN_OUT=/dev/null run "$c" "$t" lftp -u "$USER_NAME,$PASSWORD" -e "$lset; cls -l $R/list/; bye" "$url" ;;
    esac
    case $c in
    down*) check_same "$key" "$BIG" "$d/big.bin" ;;
    up | up-tls) check_same "$key" "$WORK/up.bin" "$ROOT/$R/up-$t.bin" ;;
    small) check_small "$key" "$d" ;;
    small-up) check_small "$key" "$ROOT/$R/up-$t" ;;
    esac
    rm -rf "$d"
}

# The listing is read in full: every entry comes out of ls --parsed once (checked once, untimed).
case " ${CASES[*]} " in *" list "*)
    got=$("$CLI" "ftp://$USER_NAME@127.0.0.1:$PORT" ls --parsed "$R/list" | wc -l)
    [ "$got" = "$LIST_COUNT" ] || { OK["list|tarnwick"]=0; echo "  list: $got of $LIST_COUNT entries" >&2; }
    ;;
esac

echo "running $REPEAT rounds of ${#CASES[@]} cases x ${#TOOLS[@]} tools ..." >&2
STARTED=$(date +%s)
for ((round = 0; round < REPEAT; round++)); do
    for c in "${CASES[@]}"; do
        # The order of the tools turns each round, so that none always runs on a cache the one before warmed.
        n=${#TOOLS[@]}
        for ((i = 0; i < n; i++)); do one "$c" "${TOOLS[$(((i + round) % n))]}"; done
    done
    echo "  round $((round + 1)) done ($(($(date +%s) - STARTED)) s)" >&2
done

# ---- report ----
median() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# Median, lowest and highest of the per-round ratios a[i] / b[i].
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
declare -A CASE_NAMES
CASE_NAMES=([down]="$BIG_MIB MiB download" [down-tls]="$BIG_MIB MiB download, explicit TLS"
    [up]="$BIG_MIB MiB upload" [up-tls]="$BIG_MIB MiB upload, explicit TLS"
    [small]="$SMALL_COUNT x 4 KiB download" [small-up]="$SMALL_COUNT x 4 KiB upload"
    [list]="listing of $LIST_COUNT entries")
TABLE="| case | tarnwick-cli | curl | lftp | ÷ curl (wall) | ÷ lftp (wall) | ÷ lftp (CPU) |
| --- | --- | --- | --- | --- | --- | --- |"
for c in "${CASES[@]}"; do
    TABLE+="
| ${CASE_NAMES[$c]} | $(cell "$c|tarnwick") | $(cell "$c|curl") | $(cell "$c|lftp") | $(ratios "${WALL[$c|tarnwick]}" "${WALL[$c|curl]}") | $(ratios "${WALL[$c|tarnwick]}" "${WALL[$c|lftp]}") | $(ratios "${CPU[$c|tarnwick]}" "${CPU[$c|lftp]}") |"
done
if [ -n "$BEFORE" ]; then
    TABLE+="

Before (the older build, same rounds):

| case | before | before ÷ curl (wall) | before ÷ lftp (wall) | before ÷ lftp (CPU) | now ÷ before (wall) |
| --- | --- | --- | --- | --- | --- |"
    for c in "${CASES[@]}"; do
        TABLE+="
| ${CASE_NAMES[$c]} | $(cell "$c|before") | $(ratios "${WALL[$c|before]}" "${WALL[$c|curl]}") | $(ratios "${WALL[$c|before]}" "${WALL[$c|lftp]}") | $(ratios "${CPU[$c|before]}" "${CPU[$c|lftp]}") | $(ratios "${WALL[$c|tarnwick]}" "${WALL[$c|before]}") |"
    done
fi
CPU_NAME=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
MACHINE="$(nproc) cores ($CPU_NAME), $(free -g | awk '/^Mem:/ {print $2}') GiB memory, $(uname -sr); \
server: $SERVER on 127.0.0.1 (passive); $(curl --version | head -1 | cut -d' ' -f1-2), \
$(lftp --version | head -1 | sed 's/.*Version \([^ ]*\).*/lftp \1/'); $REPEAT rounds, $(($(date +%s) - STARTED)) s; \
load average before the run $LOAD; run $(date -u '+%Y-%m-%d %H:%M UTC')"
echo
echo "$TABLE"
echo
echo "$MACHINE"
echo "(medians of $REPEAT paired rounds; ratios below 1 mean tarnwick-cli was faster)"

if [ -z "${BENCH_NO_README:-}" ]; then
    README=$REPO/bench/README.md
    SECTION="## Transfers

\`bash bench/transfer_bench.sh\` (one command: builds a Release tarnwick-cli, starts the test servers
when needed, runs $REPEAT rounds in which every tool runs every case once, one after the other).
Cells: median wall time, median CPU time (user + system) and the highest peak resident memory, from
/usr/bin/time. Ratios: the median over the rounds of tarnwick-cli's time ÷ the peer's time in the
same round, with the lowest and highest in brackets; below 1 means tarnwick-cli was faster.

$TABLE

Machine: $MACHINE.
"
    NOTES_FILE=$REPO/bench/transfer_notes.md
    [ -f "$NOTES_FILE" ] && SECTION+="
$(cat "$NOTES_FILE")
"
    /usr/bin/python3 - "$README" "$SECTION" <<'PYEOF'
import os, re, sys
path, section = sys.argv[1], sys.argv[2]
text = open(path).read() if os.path.exists(path) else "# Benchmarks\n"
pattern = re.compile(r"^## Transfers\n.*?(?=^## |\Z)", re.S | re.M)
if pattern.search(text):
    text = pattern.sub(lambda m: section.rstrip("\n") + "\n\n", text)
else:
    text = text.rstrip("\n") + "\n\n" + section
open(path, "w").write(text.rstrip("\n") + "\n")
PYEOF
    echo "bench/README.md updated" >&2
fi
