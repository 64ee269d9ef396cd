#!/usr/bin/env bash
# Loopback FTP/FTPS servers and proxies for the integration tests.
#
#   test-env.sh start     set up a fresh temporary folder, start everything on free ports of
#                         127.0.0.1, wait until every listener accepts, write the environment file
#                         and print "export TARNWICK_TEST_ENV=<file>"
#   test-env.sh status [DIR]   what runs and what listens
#   test-env.sh check [DIR]    log in and list on every server and mode, and through every proxy
#   test-env.sh stop [DIR]     stop exactly what start started and remove its folder
#
# DIR defaults to $TARNWICK_TEST_ENV_DIR, else the folder of $TARNWICK_TEST_ENV, else the last
# environment started from this checkout. `start` uses $TARNWICK_TEST_ENV_DIR when it is set.
#
# Needs root (the FTP servers chroot and switch users). Nothing outside the temporary folder is
# changed: the FTP user is virtual everywhere (vsftpd runs in a private mount namespace that sees
# the folder's own passwd, shadow, group and PAM files), and every server runs from the folder.
set -uo pipefail

REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
FIX=$REPO/tests/fixtures
DEB_CACHE=${TARNWICK_DEB_CACHE:-$REPO/.cache/debs}
CURRENT=$REPO/.cache/test-env-current
PY=/usr/bin/python3
MARKER=.tarnwick-test-env
WAIT_SECONDS=${TARNWICK_TEST_ENV_WAIT:-20}

die() {
    echo "test-env: $*" >&2
    exit 1
}
note() { echo "test-env: $*" >&2; }

# ---------------------------------------------------------------- locating an environment

resolve_dir() {
    local d=${1:-}
    [ -n "$d" ] || d=${TARNWICK_TEST_ENV_DIR:-}
    [ -n "$d" ] || { [ -n "${TARNWICK_TEST_ENV:-}" ] && d=$(dirname "$TARNWICK_TEST_ENV"); }
    [ -n "$d" ] || { [ -s "$CURRENT" ] && d=$(cat "$CURRENT"); }
    [ -n "$d" ] || die "no environment given (DIR, TARNWICK_TEST_ENV_DIR or TARNWICK_TEST_ENV)"
    [ -f "$d/$MARKER" ] || die "$d is not a test environment folder"
    T=$d
}

# ---------------------------------------------------------------- ports

declare -A BUSY=()
PORT_LO=20000
PORT_HI=32000

load_busy_ports() {
    BUSY=()
    # Every local port of any TCP socket, in any state.
    local p
    while read -r p; do
        [ -n "$p" ] && BUSY[$p]=1
    done < <(ss -Htan 2>/dev/null | awk '{n = split($4, a, ":"); print a[n]}')
    # Stay out of the range the kernel hands out for outgoing connections.
    local lo hi
    read -r lo hi </proc/sys/net/ipv4/ip_local_port_range
    if [ "$lo" -gt 21000 ]; then
        PORT_LO=20000 PORT_HI=$((lo - 1))
    else
        PORT_LO=$((hi + 1)) PORT_HI=65000
    fi
}

# pick_port VAR: a free port, remembered as taken.
pick_port() {
    local _port
    for ((_n = 0; _n < 1000; _n++)); do
        _port=$((PORT_LO + (RANDOM * 32768 + RANDOM) % (PORT_HI - PORT_LO)))
        if [ -z "${BUSY[$_port]:-}" ]; then
            BUSY[$_port]=1
            printf -v "$1" '%s' "$_port"
            return 0
        fi
    done
    die "no free port found"
}

# pick_range VAR_LO VAR_HI COUNT: COUNT consecutive free ports.
pick_range() {
    local _start _i _ok
    for ((_n = 0; _n < 1000; _n++)); do
        _start=$((PORT_LO + (RANDOM * 32768 + RANDOM) % (PORT_HI - PORT_LO - $3)))
        _ok=1
        for ((_i = _start; _i < _start + $3; _i++)); do
            [ -z "${BUSY[$_i]:-}" ] || { _ok=0; break; }
        done
        if [ $_ok = 1 ]; then
            for ((_i = _start; _i < _start + $3; _i++)); do BUSY[$_i]=1; done
            printf -v "$1" '%s' "$_start"
            printf -v "$2" '%s' "$((_start + $3 - 1))"
            return 0
        fi
    done
    die "no free passive port range found"
}

# ---------------------------------------------------------------- helpers

# render TEMPLATE KEY=VALUE...: print TEMPLATE with every @KEY@ replaced.
render() {
    local text kv
    text=$(<"$1")
    shift
    for kv in "$@"; do
        text=${text//@${kv%%=*}@/${kv#*=}}
    done
    printf '%s\n' "$text"
}

random_secret() { openssl rand -hex 12; }

need_tools() {
    local missing=0 t
    for t in proftpd danted microsocks tinyproxy curl lftp openssl unshare setpriv ss; do
        command -v "$t" >/dev/null 2>&1 || missing=1
    done
    [ -x "$PY" ] && "$PY" -c 'import pyftpdlib' 2>/dev/null || missing=1
    [ -e /usr/lib/proftpd/mod_tls.so ] || missing=1
    ls "$DEB_CACHE"/vsftpd_*.deb "$DEB_CACHE"/pure-ftpd_*.deb >/dev/null 2>&1 || missing=1
    if [ $missing = 1 ]; then
        note "installing the test servers (scripts/install-deps.sh test)"
        bash "$REPO/scripts/install-deps.sh" test >&2 || die "could not install the test servers"
    fi
}

# launch NAME CMD...: start CMD in its own session (so that stop can end its whole process
# group), output to log/NAME.out, process group id to run/NAME.pid.
launch() {
    local name=$1
    shift
    setsid "$@" </dev/null >"$T/log/$name.out" 2>&1 &
    echo $! >"$T/run/$name.pid"
}

# ALIVE[pgid] is set for every process group with a member that is not a zombie.
declare -A ALIVE=()
snapshot_groups() {
    ALIVE=()
    local g st
    while read -r g st; do
        [[ $st == Z* ]] || ALIVE[$g]=1
    done < <(ps -e -o pgid=,stat=)
}
group_alive() {
    snapshot_groups
    [ -n "${ALIVE[$1]:-}" ]
}

port_accepts() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# OWNER[port] is the process group that holds the TCP listener on port.
declare -A OWNER=()
snapshot_listeners() {
    OWNER=()
    local -A pgid_of=()
    local pid g port
    while read -r pid g; do pgid_of[$pid]=$g; done < <(ps -e -o pid=,pgid=)
    while read -r port pid; do
        OWNER[$port]=${pgid_of[$pid]:-}
    done < <(ss -Htlnp 2>/dev/null | awk 'match($0, /pid=[0-9]+/) {
        n = split($4, a, ":"); print a[n], substr($0, RSTART + 4, RLENGTH - 4) }')
}

# ---------------------------------------------------------------- set-up

setup_users() {
    FTP_USER=tarnwick
    FTP_PASSWORD=$(random_secret)
    SOCKS5_USER=socksuser
    SOCKS5_PASSWORD=$(random_secret)
    HTTP_PROXY_USER=proxyuser
    HTTP_PROXY_PASSWORD=$(random_secret)
    # A uid and gid nobody on this machine uses: they own the FTP root and nothing else.
    FTP_UID=61000
    while getent passwd "$FTP_UID" >/dev/null || getent group "$FTP_UID" >/dev/null; do
        FTP_UID=$((FTP_UID + 1))
    done
    FTP_GID=$FTP_UID
    local hash
    hash=$(openssl passwd -6 "$FTP_PASSWORD")

    # vsftpd: the files its namespace sees as /etc/passwd, /etc/shadow, /etc/group, /etc/pam.d.
    local e=$T/vsftpd/etc
    mkdir -p "$e/pam.d"
    printf '%s\n' 'root:x:0:0:root:/root:/bin/sh' 'nobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin' \
        "$FTP_USER:x:$FTP_UID:$FTP_GID:Tarnwick test user:$FTP_ROOT:/bin/sh" >"$e/passwd"
    printf '%s\n' 'root:*:::::::' 'nobody:*:::::::' "$FTP_USER:$hash:::::::" >"$e/shadow"
    printf '%s\n' 'root:x:0:' 'nogroup:x:65534:' "$FTP_USER:x:$FTP_GID:" >"$e/group"
    chmod 644 "$e/passwd" "$e/group"
    chmod 600 "$e/shadow"
    cp "$FIX/vsftpd/pam.conf" "$e/pam.d/tarnwick-vsftpd"
    cp "$FIX/vsftpd/pam-other.conf" "$e/pam.d/other"

    # proftpd: AuthUserFile / AuthGroupFile in passwd format.
    printf '%s\n' "$FTP_USER:$hash:$FTP_UID:$FTP_GID:Tarnwick test user:$FTP_ROOT:/bin/false" \
        >"$T/proftpd/ftpd.passwd"
    printf '%s\n' "$FTP_USER:x:$FTP_GID:$FTP_USER" >"$T/proftpd/ftpd.group"
    chmod 440 "$T/proftpd/ftpd.passwd" "$T/proftpd/ftpd.group"

    # pure-ftpd: PureDB built from a passwd-style file ("/./" = chroot there). A SHA-512 crypt
    # hash keeps logins fast (pure-pw's own argon2id costs seconds per login).
    printf '%s\n' "$FTP_USER:$hash:$FTP_UID:$FTP_GID::$FTP_ROOT/./::::::::::::" >"$T/pure/pureftpd.passwd"
    chmod 600 "$T/pure/pureftpd.passwd"
    "$T/opt/usr/bin/pure-pw" mkdb "$T/pure/pureftpd.pdb" -f "$T/pure/pureftpd.passwd" >/dev/null ||
        die "pure-pw mkdb failed"
}

setup() {
    need_tools
    if [ -n "${TARNWICK_TEST_ENV_DIR:-}" ]; then
        T=$TARNWICK_TEST_ENV_DIR
        if [ -e "$T" ] && [ -n "$(ls -A "$T" 2>/dev/null)" ] && [ ! -f "$T/$MARKER" ]; then
            die "$T exists and is not empty"
        fi
        local created=0
        [ -d "$T" ] || created=1
        mkdir -p "$T" || die "cannot create $T"
        echo "created=$created" >"$T/$MARKER"
    else
        # /tmp rather than $TMPDIR: the FTP user must be able to walk the path down to its root.
        T=$(mktemp -d /tmp/tarnwick-env.XXXXXX) || die "mktemp failed"
        echo "created=1" >"$T/$MARKER"
    fi
    T=$(cd "$T" && pwd)
    # The FTP user must be able to walk down to its root.
    chmod 755 "$T"
    mkdir -p "$T"/{opt,ftproot,tls,vsftpd/empty,proftpd,pure,pyftpd,proxies,log,run}
    FTP_ROOT=$T/ftproot

    local deb
    for deb in "$DEB_CACHE"/vsftpd_*.deb "$DEB_CACHE"/pure-ftpd_*.deb; do
        dpkg-deb -x "$deb" "$T/opt" || die "cannot unpack $deb"
    done

    bash "$FIX/certs/make-certs.sh" "$T/tls" || die "certificates failed"
    chmod 755 "$T/tls"
    bash "$FIX/ftproot/make-ftproot.sh" "$FTP_ROOT" || die "FTP root fixtures failed"
    setup_users
    chown -R "$FTP_UID:$FTP_GID" "$FTP_ROOT"
    cp "$FIX/pyftpd/pyftpd_server.py" "$T/pyftpd/"
    chmod 755 "$T/pyftpd" "$T/pyftpd/pyftpd_server.py"

    VSFTPD_OK=1
    if ! unshare --mount --propagation private true 2>/dev/null; then
        VSFTPD_OK=0
        note "no private mount namespaces here: the vsftpd servers are left out (their tests skip)"
    fi
}

# ---------------------------------------------------------------- servers

# Name, env key, kind and options of every listener. FTP servers get their own passive range.
FTP_SERVERS=(
    "vsftpd-plain VSFTPD_PLAIN_PORT vsftpd -"
    "vsftpd-explicit VSFTPD_EXPLICIT_PORT vsftpd tls:server"
    "vsftpd-implicit VSFTPD_IMPLICIT_PORT vsftpd tls:server,implicit"
    "vsftpd-selfsigned SELF_SIGNED_PORT vsftpd tls:selfsigned"
    "vsftpd-wronghost WRONG_HOST_PORT vsftpd tls:wronghost"
    "vsftpd-pasvother VSFTPD_PASV_OTHER_PORT vsftpd pasvother"
    "proftpd-plain PROFTPD_PLAIN_PORT proftpd -"
    "proftpd-explicit PROFTPD_EXPLICIT_PORT proftpd tls"
    "proftpd-implicit PROFTPD_IMPLICIT_PORT proftpd tls,implicit"
    "pureftpd-plain PUREFTPD_PORT pureftpd -"
    "pureftpd-explicit PUREFTPD_EXPLICIT_PORT pureftpd tls"
    "pyftpd-plain PYFTPD_PORT pyftpd -"
)
PASV_COUNT=10
PASV_OTHER_ADDRESS=127.0.0.2

declare -A PORT=() PASV_LO=() PASV_HI=()
LISTENERS=() # "name port"

allocate_ports() {
    load_busy_ports
    local spec name key kind opts
    for spec in "${FTP_SERVERS[@]}"; do
        read -r name key kind opts <<<"$spec"
        pick_port "PORT[$name]"
        pick_range "PASV_LO[$name]" "PASV_HI[$name]" $PASV_COUNT
    done
    for name in socks4 socks5 socks5auth http httpauth; do
        pick_port "PORT[$name]"
    done
}

start_vsftpd() {
    local name=$1 opts=$2 conf=$T/vsftpd/$1.conf
    render "$FIX/vsftpd/common.conf.in" "NAME=$name" "DIR=$T" "PORT=${PORT[$name]}" \
        "PASV_MIN=${PASV_LO[$name]}" "PASV_MAX=${PASV_HI[$name]}" >"$conf"
    case $opts in
    tls:*)
        local cert=${opts#tls:}
        cert=${cert%%,*}
        {
            echo
            render "$FIX/vsftpd/tls.conf.in" "DIR=$T" "CERT=$cert"
            [[ $opts == *implicit* ]] && echo 'implicit_ssl=YES'
        } >>"$conf"
        ;;
    pasvother) printf '\n# The 227 reply names another address than the control connection.\npasv_address=%s\n' \
        "$PASV_OTHER_ADDRESS" >>"$conf" ;;
    esac
    # Private mount namespace: the environment's own user, password and PAM files.
    launch "$name" unshare --mount --propagation private /bin/sh -c \
        'e=$1; shift
         for f in passwd shadow group pam.d; do mount --bind "$e/$f" "/etc/$f" || exit 1; done
         exec "$@"' sh "$T/vsftpd/etc" "$T/opt/usr/sbin/vsftpd" "$conf"
}

start_proftpd() {
    local name=$1 opts=$2 conf=$T/proftpd/$1.conf
    render "$FIX/proftpd/server.conf.in" "NAME=$name" "DIR=$T" "PORT=${PORT[$name]}" \
        "PASV_MIN=${PASV_LO[$name]}" "PASV_MAX=${PASV_HI[$name]}" >"$conf"
    if [[ $opts == tls* ]]; then
        local tlsopts=EnableDiags
        [[ $opts == *implicit* ]] && tlsopts="EnableDiags UseImplicitSSL"
        echo >>"$conf"
        render "$FIX/proftpd/tls.conf.in" "NAME=$name" "DIR=$T" "TLS_OPTIONS=$tlsopts" >>"$conf"
    fi
    proftpd -t -c "$conf" >"$T/log/$name.syntax" 2>&1 || {
        cat "$T/log/$name.syntax" >&2
        die "$conf: configuration error"
    }
    launch "$name" proftpd -n -c "$conf"
}

start_pureftpd() {
    local name=$1 opts=$2
    local args=(-4 -l "puredb:$T/pure/pureftpd.pdb" -E -A -H -u 1 -P 127.0.0.1
        -p "${PASV_LO[$name]}:${PASV_HI[$name]}" -S "127.0.0.1,${PORT[$name]}")
    # -Y 3: TLS required for the login and for every data connection.
    [ "$opts" = tls ] && args+=(-Y 3 -2 "$T/tls/server.pem,$T/tls/server.key")
    launch "$name" "$T/opt/usr/sbin/pure-ftpd" "${args[@]}"
}

start_pyftpd() {
    local name=$1
    # Runs as the FTP user so that what it writes belongs to the same owner as with the others.
    launch "$name" setpriv --reuid="$FTP_UID" --regid="$FTP_GID" --clear-groups \
        "$PY" "$T/pyftpd/pyftpd_server.py" --port "${PORT[$name]}" --root "$FTP_ROOT" \
        --user "$FTP_USER" --password "$FTP_PASSWORD" --pasv "${PASV_LO[$name]}-${PASV_HI[$name]}"
}

start_proxies() {
    render "$FIX/proxies/danted.conf.in" "SOCKS4_PORT=${PORT[socks4]}" "SOCKS5_PORT=${PORT[socks5]}" \
        >"$T/proxies/danted.conf"
    danted -V -f "$T/proxies/danted.conf" >"$T/log/danted.syntax" 2>&1 || {
        cat "$T/log/danted.syntax" >&2
        die "danted.conf: configuration error"
    }
    launch danted danted -f "$T/proxies/danted.conf" -p "$T/run/danted.srvpid" -N 1
    LISTENERS+=("danted ${PORT[socks4]}" "danted ${PORT[socks5]}")

    launch microsocks microsocks -i 127.0.0.1 -p "${PORT[socks5auth]}" -b 127.0.0.1 \
        -u "$SOCKS5_USER" -P "$SOCKS5_PASSWORD"
    LISTENERS+=("microsocks ${PORT[socks5auth]}")

    # tinyproxy allows CONNECT only to the ports it lists: every FTP control and passive port.
    local connect_ports="" spec name key kind opts i
    for spec in "${FTP_SERVERS[@]}"; do
        read -r name key kind opts <<<"$spec"
        connect_ports+="ConnectPort ${PORT[$name]}"$'\n'
        for ((i = PASV_LO[$name]; i <= PASV_HI[$name]; i++)); do connect_ports+="ConnectPort $i"$'\n'; done
    done
    local which
    for which in http httpauth; do
        local conf=$T/proxies/tinyproxy-$which.conf
        render "$FIX/proxies/tinyproxy.conf.in" "NAME=tinyproxy-$which" "DIR=$T" "PORT=${PORT[$which]}" >"$conf"
        [ $which = httpauth ] && echo "BasicAuth $HTTP_PROXY_USER $HTTP_PROXY_PASSWORD" >>"$conf"
        printf '%s' "$connect_ports" >>"$conf"
        launch "tinyproxy-$which" tinyproxy -d -c "$conf"
        LISTENERS+=("tinyproxy-$which ${PORT[$which]}")
    done
}

start_all() {
    LISTENERS=()
    local spec name key kind opts
    for spec in "${FTP_SERVERS[@]}"; do
        read -r name key kind opts <<<"$spec"
        [ $kind = vsftpd ] && [ $VSFTPD_OK = 0 ] && continue
        "start_$kind" "$name" "$opts"
        LISTENERS+=("$name ${PORT[$name]}")
    done
    start_proxies
}

# Waits until every listener accepts and belongs to the process started for it.
wait_all() {
    local deadline=$((SECONDS + WAIT_SECONDS)) entry name port pending
    while :; do
        pending=()
        snapshot_groups
        for entry in "${LISTENERS[@]}"; do
            read -r name port <<<"$entry"
            if [ -z "${ALIVE[$(cat "$T/run/$name.pid")]:-}" ]; then
                note "$name (port $port) exited at start; its output:"
                tail -n 20 "$T/log/$name.out" >&2
                return 1
            fi
            port_accepts "$port" || pending+=("$entry")
        done
        [ ${#pending[@]} = 0 ] && break
        if [ $SECONDS -ge $deadline ]; then
            note "not listening after ${WAIT_SECONDS}s: ${pending[*]}"
            return 1
        fi
        sleep 0.2
    done
    snapshot_listeners
    for entry in "${LISTENERS[@]}"; do
        read -r name port <<<"$entry"
        if [ "${OWNER[$port]:-}" != "$(cat "$T/run/$name.pid")" ]; then
            note "port $port is held by another program, not by $name"
            return 1
        fi
    done
}

write_env() {
    local f=$T/test-env.conf spec name key kind opts
    {
        echo "# Written by scripts/test-env.sh start; read by tests/support/TestEnv.cpp."
        echo "TEST_ENV_DIR=$T"
        echo "FTP_HOST=127.0.0.1"
        for spec in "${FTP_SERVERS[@]}"; do
            read -r name key kind opts <<<"$spec"
            [ $kind = vsftpd ] && [ $VSFTPD_OK = 0 ] && continue
            echo "$key=${PORT[$name]}"
            echo "${key%_PORT}_PASV_PORTS=${PASV_LO[$name]}-${PASV_HI[$name]}"
        done
        [ $VSFTPD_OK = 1 ] && echo "VSFTPD_PASV_OTHER_ADDRESS=$PASV_OTHER_ADDRESS"
        echo "FTP_USER=$FTP_USER"
        echo "FTP_PASSWORD=$FTP_PASSWORD"
        echo "FTP_ROOT=$FTP_ROOT"
        for key in VSFTPD_ROOT PROFTPD_ROOT PUREFTPD_ROOT PYFTPD_ROOT; do echo "$key=$FTP_ROOT"; done
        echo "SOCKS4_PORT=${PORT[socks4]}"
        echo "SOCKS5_PORT=${PORT[socks5]}"
        echo "SOCKS5_AUTH_PORT=${PORT[socks5auth]}"
        echo "SOCKS5_USER=$SOCKS5_USER"
        echo "SOCKS5_PASSWORD=$SOCKS5_PASSWORD"
        echo "HTTP_PROXY_PORT=${PORT[http]}"
        echo "HTTP_PROXY_AUTH_PORT=${PORT[httpauth]}"
        echo "HTTP_PROXY_USER=$HTTP_PROXY_USER"
        echo "HTTP_PROXY_PASSWORD=$HTTP_PROXY_PASSWORD"
        echo "TLS_CA_FILE=$T/tls/ca.pem"
        echo "TLS_SERVER_NAME=localhost"
        echo "TLS_SELF_SIGNED_CERT_FILE=$T/tls/selfsigned.pem"
        echo "TLS_WRONG_HOST_NAME=wrong-name.invalid"
    } >"$f"
    chmod 644 "$f"
}

cmd_start() {
    [ "$(id -u)" = 0 ] || die "needs root (the FTP servers chroot and switch users): run it with sudo"
    # Whatever fails on the way leaves nothing behind.
    T=""
    trap '[ -n "$T" ] && { stop_processes; remove_dir; }' EXIT
    setup
    local attempt
    for attempt in 1 2; do
        allocate_ports
        start_all
        if wait_all; then
            write_env
            mkdir -p "$(dirname "$CURRENT")" && echo "$T" >"$CURRENT"
            note "${#LISTENERS[@]} listeners up in $T"
            echo "export TARNWICK_TEST_ENV=$T/test-env.conf"
            trap - EXIT
            return 0
        fi
        stop_processes
        [ $attempt = 1 ] && note "retrying on other ports"
    done
    die "the test environment did not come up"
}

# ---------------------------------------------------------------- stop / status

stop_processes() {
    local f pgid groups=()
    for f in "$T"/run/*.pid; do
        [ -e "$f" ] || continue
        pgid=$(cat "$f")
        [ -n "$pgid" ] && kill -TERM -- "-$pgid" 2>/dev/null && groups+=("$pgid")
        rm -f "$f"
    done
    local deadline=$((SECONDS + 5)) left
    while :; do
        left=()
        snapshot_groups
        for pgid in "${groups[@]}"; do [ -n "${ALIVE[$pgid]:-}" ] && left+=("$pgid"); done
        [ ${#left[@]} = 0 ] && break
        if [ $SECONDS -ge $deadline ]; then
            for pgid in "${left[@]}"; do kill -KILL -- "-$pgid" 2>/dev/null; done
            break
        fi
        sleep 0.1
        groups=("${left[@]}")
    done
}

remove_dir() {
    [ "${TARNWICK_TEST_ENV_KEEP:-0}" = 1 ] && {
        note "kept $T"
        return
    }
    if grep -q 'created=1' "$T/$MARKER" 2>/dev/null; then
        rm -rf -- "$T"
    else
        rm -rf -- "$T"/{opt,ftproot,tls,vsftpd,proftpd,pure,pyftpd,proxies,log,run} "$T/test-env.conf" "$T/$MARKER"
    fi
    [ -s "$CURRENT" ] && [ "$(cat "$CURRENT")" = "$T" ] && rm -f "$CURRENT"
}

cmd_stop() {
    resolve_dir "${1:-}"
    stop_processes
    remove_dir
    note "stopped"
}

cmd_status() {
    resolve_dir "${1:-}"
    snapshot_groups
    snapshot_listeners
    local f name pgid state port ports
    for f in "$T"/run/*.pid; do
        [ -e "$f" ] || continue
        name=$(basename "$f" .pid)
        pgid=$(cat "$f")
        state=down
        [ -n "${ALIVE[$pgid]:-}" ] && state=running
        ports=""
        for port in "${!OWNER[@]}"; do [ "${OWNER[$port]}" = "$pgid" ] && ports+="$port "; done
        printf '%-20s pgid %-8s %-8s listening on %s\n' "$name" "$pgid" "$state" "${ports:-nothing}"
    done
    echo "export TARNWICK_TEST_ENV=$T/test-env.conf"
}

# ---------------------------------------------------------------- check

cmd_check() {
    resolve_dir "${1:-}"
    local envf=$T/test-env.conf
    [ -f "$envf" ] || die "$envf missing"
    local -A E=()
    local k v
    while IFS='=' read -r k v; do
        [[ $k =~ ^[A-Z0-9_]+$ ]] && E[$k]=$v
    done <"$envf"
    local U="${E[FTP_USER]}:${E[FTP_PASSWORD]}" H=127.0.0.1 CA=${E[TLS_CA_FILE]}
    local pass=0 fail=0 out
    out=$(mktemp)
    check() {
        local what=$1
        shift
        if "$@" >"$out" 2>&1; then
            pass=$((pass + 1))
            echo "ok    $what"
        else
            fail=$((fail + 1))
            echo "FAIL  $what"
            sed 's/^/      /' "$out" | tail -n 5
        fi
    }
    # A listing that shows the fixture files.
    lists() { curl -sS --max-time 20 "$@" | grep -q 'hello.txt'; }
    refused() { ! curl -sS --max-time 10 "$@" -o /dev/null; }
    port() { echo "${E[$1]:-}"; }
    has() { [ -n "${E[$1]:-}" ]; }

    local key
    for key in VSFTPD_PLAIN_PORT VSFTPD_PASV_OTHER_PORT PROFTPD_PLAIN_PORT PUREFTPD_PORT PYFTPD_PORT; do
        has $key && check "plain list       $key" lists "ftp://$U@$H:$(port $key)/"
    done
    for key in VSFTPD_EXPLICIT_PORT PROFTPD_EXPLICIT_PORT PUREFTPD_EXPLICIT_PORT; do
        has $key || continue
        check "AUTH TLS list    $key" lists --ssl-reqd --cacert "$CA" "ftp://$U@$H:$(port $key)/"
        check "cleartext refused $key" refused "ftp://$U@$H:$(port $key)/"
    done
    # An upload lands in the FTP root with the same bytes.
    stores() { # stores URL-OF-ROOT [CURL OPTIONS]
        local name=.check-$RANDOM.bin url=$1
        shift
        curl -sS --max-time 20 "$@" -T "${E[FTP_ROOT]}/data.bin" "$url$name" -o /dev/null &&
            cmp -s "${E[FTP_ROOT]}/data.bin" "${E[FTP_ROOT]}/$name"
        local rc=$?
        rm -f "${E[FTP_ROOT]}/$name"
        return $rc
    }
    for key in VSFTPD_PLAIN_PORT PROFTPD_PLAIN_PORT PUREFTPD_PORT PYFTPD_PORT; do
        has $key && check "upload           $key" stores "ftp://$U@$H:$(port $key)/"
    done
    # vsftpd 3.0.3 over TLS 1.3 fails most uploads from curl and lftp with "426 Failure reading
    # network stream": the client closes its data socket with the server's session tickets still
    # unread, so the kernel sends a reset. Clients that read to the end before closing are fine;
    # these two are not, so they are checked over TLS 1.2 there.
    for key in VSFTPD_EXPLICIT_PORT PROFTPD_EXPLICIT_PORT PUREFTPD_EXPLICIT_PORT; do
        local tlsmax=()
        [ $key = VSFTPD_EXPLICIT_PORT ] && tlsmax=(--tls-max 1.2)
        has $key && check "TLS upload       $key" stores "ftp://$U@$H:$(port $key)/" --ssl-reqd \
            --cacert "$CA" "${tlsmax[@]}"
    done
    for key in VSFTPD_IMPLICIT_PORT PROFTPD_IMPLICIT_PORT; do
        has $key && check "implicit list    $key" lists --cacert "$CA" "ftps://$U@$H:$(port $key)/"
    done
    if has SELF_SIGNED_PORT; then
        check "self-signed untrusted" sh -c 'curl -sS --max-time 10 --ssl-reqd --cacert "$1" "$2" -o /dev/null
            [ $? = 60 ]' sh "$CA" "ftp://$U@$H:$(port SELF_SIGNED_PORT)/"
        check "self-signed trusted by its own cert" lists --ssl-reqd --cacert "${E[TLS_SELF_SIGNED_CERT_FILE]}" \
            "ftp://$U@$H:$(port SELF_SIGNED_PORT)/"
    fi
    if has WRONG_HOST_PORT; then
        check "wrong host name refused" refused --ssl-reqd --cacert "$CA" "ftp://$U@$H:$(port WRONG_HOST_PORT)/"
        check "wrong host name, unchecked" lists --ssl-reqd -k "ftp://$U@$H:$(port WRONG_HOST_PORT)/"
    fi
    if has VSFTPD_PASV_OTHER_PORT; then
        local other=${E[VSFTPD_PASV_OTHER_ADDRESS]}
        check "227 names $other" sh -c 'curl -sS -v --max-time 20 --disable-epsv "$1" 2>&1 | grep -q "^< 227 .*($2,"' \
            sh "ftp://$U@$H:$(port VSFTPD_PASV_OTHER_PORT)/" "${other//./,}"
    fi
    local L="${E[FTP_USER]},${E[FTP_PASSWORD]}"
    lftp_run() { # lftp_run SETTINGS URL COMMANDS: stdout to $out.z, dialogue to $out.z.log
        lftp -c "debug 5; set net:max-retries 1; set net:timeout 10; $1; open -u $L $2; $3" \
            >"$out.z" 2>"$out.z.log"
    }
    # curl asks for AUTH SSL first, lftp for AUTH TLS: each server must take both.
    auth_ssl() {
        curl -sS -v --max-time 20 --ssl-reqd --cacert "$CA" "ftp://$U@$H:$1/" 2>&1 | grep -A1 '^> AUTH SSL' |
            grep -q '^< 234'
    }
    auth_tls() {
        lftp_run "set ssl:ca-file $CA; set ftp:ssl-force yes; set ftp:ssl-protect-data yes" \
            "ftp://localhost:$1" "ls" && grep -q -- '---> AUTH TLS' "$out.z.log" && grep -q hello.txt "$out.z"
    }
    mode_z() {
        lftp_run "set ftp:ssl-allow no" "ftp://$H:$1" "cat compressible.txt" &&
            grep -q -- '---> MODE Z' "$out.z.log" && cmp -s "$out.z" "${E[FTP_ROOT]}/compressible.txt"
    }
    for key in VSFTPD_EXPLICIT_PORT PROFTPD_EXPLICIT_PORT; do
        has $key || continue
        check "AUTH SSL (curl)  $key" auth_ssl "$(port $key)"
        check "AUTH TLS (lftp)  $key" auth_tls "$(port $key)"
    done
    if has PROFTPD_PLAIN_PORT; then
        check "MODE Z RETR (lftp) PROFTPD_PLAIN_PORT" mode_z "$(port PROFTPD_PLAIN_PORT)"
        check "UTF-8 folder name PROFTPD_PLAIN_PORT" sh -c 'curl -sS --max-time 20 "$1" | grep -q "中文目录"' sh \
            "ftp://$U@$H:$(port PROFTPD_PLAIN_PORT)/"
    fi
    if has PYFTPD_PORT; then
        check "UTF-8 names      PYFTPD_PORT" sh -c 'curl -sS --max-time 20 "$1" | grep -q "中文文件.txt"' sh \
            "ftp://$U@$H:$(port PYFTPD_PORT)/%E4%B8%AD%E6%96%87%E7%9B%AE%E5%BD%95/"
    fi

    # Proxies: the control and the passive data connections both go through them.
    local target=PROFTPD_PLAIN_PORT tls_target=PROFTPD_EXPLICIT_PORT
    has VSFTPD_PLAIN_PORT && target=VSFTPD_PLAIN_PORT
    has VSFTPD_EXPLICIT_PORT && tls_target=VSFTPD_EXPLICIT_PORT
    local url="ftp://$U@$H:$(port $target)/" tls_url="ftp://$U@$H:$(port $tls_target)/"
    check "SOCKS4 (dante)   -> $target" lists --socks4 "$H:$(port SOCKS4_PORT)" "$url"
    check "SOCKS5 (dante)   -> $target" lists --socks5 "$H:$(port SOCKS5_PORT)" "$url"
    check "SOCKS5 (dante)   -> $tls_target TLS" lists --socks5 "$H:$(port SOCKS5_PORT)" --ssl-reqd --cacert "$CA" \
        "$tls_url"
    check "SOCKS5 user/pw (microsocks) -> $target" lists --socks5 "$H:$(port SOCKS5_AUTH_PORT)" \
        --proxy-user "${E[SOCKS5_USER]}:${E[SOCKS5_PASSWORD]}" "$url"
    check "SOCKS5 without credentials refused" refused --socks5 "$H:$(port SOCKS5_AUTH_PORT)" "$url"
    check "HTTP CONNECT (tinyproxy) -> $target" lists -p -x "http://$H:$(port HTTP_PROXY_PORT)" "$url"
    check "HTTP CONNECT Basic auth -> $tls_target TLS" lists -p \
        -x "http://${E[HTTP_PROXY_USER]}:${E[HTTP_PROXY_PASSWORD]}@$H:$(port HTTP_PROXY_AUTH_PORT)" \
        --ssl-reqd --cacert "$CA" "$tls_url"
    check "HTTP CONNECT without credentials refused" refused -p -x "http://$H:$(port HTTP_PROXY_AUTH_PORT)" "$url"
    # Every FTP server through the HTTP proxy: its ConnectPort list must name every port in use.
    for key in VSFTPD_PLAIN_PORT PROFTPD_PLAIN_PORT PUREFTPD_PORT PYFTPD_PORT; do
        has $key && check "HTTP CONNECT     -> $key" lists -p -x "http://$H:$(port HTTP_PROXY_PORT)" \
            "ftp://$U@$H:$(port $key)/"
    done
    rm -f "$out" "$out".z "$out".z.log
    echo "$pass passed, $fail failed"
    [ $fail = 0 ]
}

case "${1:-}" in
start)
    # --create-users is accepted for scripts written against older set-ups: no system account is
    # ever needed here, so there is nothing to create.
    [ "${2:-}" = --create-users ] && note "no system accounts are needed: --create-users has no effect"
    cmd_start
    ;;
stop) cmd_stop "${2:-}" ;;
status) cmd_status "${2:-}" ;;
check) cmd_check "${2:-}" ;;
*)
    echo "usage: $0 start|stop|status|check [DIR]" >&2
    exit 2
    ;;
esac
